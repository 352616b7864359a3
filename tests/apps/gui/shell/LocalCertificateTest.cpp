// This computer's certificate as the window keeps it: checked at the start and after a change of
// a security setting, replaced only when unusable, and never without keeping the old key.
#include "gui/shell/LocalCertificate.h"

#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "net/SecureUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using brimlock::gui::LocalCertificate;

namespace {

class LocalCertificateTest : public GuiTest
{
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    m_window = std::make_unique<QWidget>();
    m_modals = std::make_unique<ModalAnswers>();
    m_path = Settings::value(Settings::Security::Certificate).toString();
    ASSERT_FALSE(m_path.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_path).absolutePath()));
  }
  void TearDown() override
  {
    m_modals.reset();
    m_window.reset();
    GuiTest::TearDown();
  }

  // The certificate as the window finds it at its start.
  Fingerprint checkedAtStart()
  {
    LocalCertificate certificate(*m_window);
    certificate.check();
    return certificate.fingerprint();
  }

  QByteArray contents() const
  {
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The copies kept beside the certificate.
  QStringList backups() const
  {
    return QDir(QFileInfo(m_path).absolutePath()).entryList({QFileInfo(m_path).fileName() + ".backup-*"});
  }

  LogCapture m_log;
  std::unique_ptr<QWidget> m_window;
  std::unique_ptr<ModalAnswers> m_modals;
  QString m_path;
};

// An unusable certificate is not simply written over: the key that peers trust is kept aside,
// readable by its owner only, before a new one replaces it.
TEST_F(LocalCertificateTest, AnUnusableCertificateIsKeptAsideBeforeANewOneIsMade)
{
  // A 1024-bit certificate no longer passes the check of a 2048-bit setting.
  brimlock::generatePemSelfSignedCert(m_path, 1024);
  const QByteArray oldContent = contents();

  const Fingerprint replaced = checkedAtStart();
  EXPECT_TRUE(replaced.isValid());
  EXPECT_EQ(replaced, brimlock::pemFileFingerprint(m_path, QCryptographicHash::Sha256));
  ASSERT_EQ(backups().size(), 1);
  QFile backup(QFileInfo(m_path).absolutePath() + "/" + backups().constFirst());
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  EXPECT_EQ(backup.readAll(), oldContent);
  EXPECT_EQ(backup.permissions() &
                ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());
  EXPECT_EQ(m_log.count("was not usable and has been replaced; the old one is kept in"), 1);

  // A missing certificate is simply made; a valid one is left as it is.
  ASSERT_TRUE(QFile::remove(m_path));
  const Fingerprint made = checkedAtStart();
  EXPECT_TRUE(made.isValid());
  EXPECT_NE(made, replaced);
  EXPECT_EQ(checkedAtStart(), made);
  EXPECT_EQ(QDir(QFileInfo(m_path).absolutePath()).entryList({"*.backup-*"}).size(), 1);
  EXPECT_TRUE(m_modals->seen().isEmpty()) << m_modals->seen().join('\n').toStdString();
}

TEST_F(LocalCertificateTest, TlsOffChecksNoCertificate)
{
  Settings::setValue(Settings::Security::TlsEnabled, false);
  EXPECT_FALSE(checkedAtStart().isValid());
  EXPECT_FALSE(QFile::exists(m_path));
}

// A key size below the minimum is raised after the user is told, and the certificate of the
// smaller key then fails the check and is replaced.
TEST_F(LocalCertificateTest, ASmallKeySizeIsRaisedAfterABox)
{
  Settings::setValue(Settings::Security::KeySize, 1024);
  brimlock::generatePemSelfSignedCert(m_path, 1024);
  const QByteArray oldContent = contents();

  const Fingerprint fingerprint = checkedAtStart();
  EXPECT_EQ(m_modals->count("Your current TLS key is smaller than the minimum allowed size"), 1);
  EXPECT_EQ(Settings::value(Settings::Security::KeySize).toInt(), 2048);
  EXPECT_TRUE(fingerprint.isValid());
  EXPECT_NE(contents(), oldContent);
  EXPECT_EQ(backups().size(), 1);
}

// Only a change of a security setting looks at the certificate again, and only an unusable one
// is replaced.
TEST_F(LocalCertificateTest, ASecuritySettingChangeReplacesOnlyAnUnusableCertificate)
{
  LocalCertificate certificate(*m_window);
  certificate.check();
  const Fingerprint first = certificate.fingerprint();
  ASSERT_TRUE(first.isValid());

  certificate.settingChanged(Settings::Security::CheckPeers);
  EXPECT_EQ(certificate.fingerprint(), first);
  EXPECT_TRUE(backups().isEmpty());

  QFile file(m_path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("not a certificate");
  file.close();
  certificate.settingChanged(Settings::Core::ComputerName);
  EXPECT_EQ(contents(), "not a certificate");
  EXPECT_EQ(certificate.fingerprint(), first);

  certificate.settingChanged(Settings::Security::Certificate);
  EXPECT_EQ(m_log.count("invalid certificate, generating a new one"), 1);
  EXPECT_TRUE(certificate.fingerprint().isValid());
  EXPECT_NE(certificate.fingerprint(), first);
  EXPECT_EQ(certificate.fingerprint(), brimlock::pemFileFingerprint(m_path, QCryptographicHash::Sha256));
  EXPECT_EQ(backups().size(), 1);
}

} // namespace
