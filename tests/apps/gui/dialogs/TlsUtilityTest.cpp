// The local certificate: made by the utility, checked with the openssl command line and with the
// utility's own checks, and every failure reported by its log line without touching the file.
#include "gui/dialogs/TlsUtility.h"

#include "apps/gui/GuiTestSupport.h"
#include "net/SecureUtils.h"
#include "settings/Settings.h"
#include "support/FileMode.h"
#include "support/RunCommand.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace TlsUtility = brimlock::gui::TlsUtility;

namespace {

QByteArray readAll(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

QString opensslOut(const QStringList &arguments)
{
  const CommandResult r = runCommand(QStringLiteral("openssl"), arguments);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).trimmed();
}

class TlsUtilityTest : public GuiTest
{
protected:
  QString path(const QString &relative) const { return m_settings.path(relative); }

  // Points "security/certificate" at the path and makes the certificate there.
  bool generateAt(const QString &certificate)
  {
    Settings::setValue(Settings::Security::Certificate, certificate);
    return TlsUtility::generateCertificate();
  }

  // A self-signed certificate on a P-256 key, made by openssl.
  QString ecCertificate()
  {
    const QString file = path("ec.pem");
    const CommandResult r =
        runCommand(QStringLiteral("openssl"),
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-subj", "/CN=other", "-keyout", file, "-out", path("ec-cert.pem")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    writeFile(file, readAll(file) + readAll(path("ec-cert.pem")));
    return file;
  }
};

TEST_F(TlsUtilityTest, MakesACertificateThatOpensslAcceptsInOwnerOnlyFolders)
{
  const QString certificate = path("settings/tls/deep/tolvane.pem");
  LogCapture log;
  ASSERT_TRUE(generateAt(certificate));
  EXPECT_EQ(log.count("generating tls certificate, all clients must trust the new fingerprint"), 1);
  EXPECT_EQ(log.count("tls certificate generated"), 1);

  EXPECT_EQ(fileMode(path("settings")), 0700);
  EXPECT_EQ(fileMode(path("settings/tls")), 0700);
  EXPECT_EQ(fileMode(path("settings/tls/deep")), 0700);
  EXPECT_EQ(fileMode(certificate), 0600);
  EXPECT_EQ(QDir(path("settings/tls/deep")).entryList(QDir::Files), QStringList{"tolvane.pem"});

  EXPECT_EQ(opensslOut({"x509", "-in", certificate, "-noout", "-subject"}),
            QStringLiteral("subject=CN = Tolvane"));
  EXPECT_EQ(opensslOut({"x509", "-in", certificate, "-noout", "-serial"}), QStringLiteral("serial=01"));
  const QString text = opensslOut({"x509", "-in", certificate, "-noout", "-text"});
  EXPECT_TRUE(text.contains(QStringLiteral("Public-Key: (2048 bit)"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Signature Algorithm: sha256WithRSAEncryption")));
  EXPECT_EQ(opensslOut({"verify", "-CAfile", certificate, certificate}),
            certificate + QStringLiteral(": OK"));
  EXPECT_EQ(opensslOut({"rsa", "-in", certificate, "-check", "-noout"}), QStringLiteral("RSA key ok"));

  EXPECT_TRUE(TlsUtility::isCertValid(certificate));
  EXPECT_EQ(TlsUtility::getCertKeyLength(certificate), 2048);
  const QByteArray digest = TlsUtility::certFingerprint(certificate);
  ASSERT_EQ(digest.size(), 32);
  EXPECT_EQ(QStringLiteral("sha256 Fingerprint=") + brimlock::formatSSLFingerprint(digest, true),
            opensslOut({"x509", "-in", certificate, "-noout", "-fingerprint", "-sha256"}));
}

TEST_F(TlsUtilityTest, TheFingerprintIsStableUntilTheCertificateIsRegenerated)
{
  const QString certificate = path("tolvane.pem");
  ASSERT_TRUE(generateAt(certificate));
  const QByteArray first = TlsUtility::certFingerprint(certificate);
  EXPECT_EQ(TlsUtility::certFingerprint(certificate), first);
  ASSERT_TRUE(TlsUtility::generateCertificate());
  const QByteArray second = TlsUtility::certFingerprint(certificate);
  EXPECT_EQ(second.size(), 32);
  EXPECT_NE(second, first);
}

TEST_F(TlsUtilityTest, TheKeyIsNeverShorterThan2048BitsAndMustMatchTheSetting)
{
  const QString certificate = path("tolvane.pem");
  Settings::setValue(Settings::Security::KeySize, 1024);
  ASSERT_TRUE(generateAt(certificate));
  EXPECT_EQ(TlsUtility::getCertKeyLength(certificate), 2048);
  LogCapture log;
  EXPECT_FALSE(TlsUtility::isCertValid(certificate));
  EXPECT_EQ(log.count("key detected is the incorrect size"), 1);

  Settings::setValue(Settings::Security::KeySize, 4096);
  EXPECT_FALSE(TlsUtility::isCertValid(certificate)) << "a longer setting fails as well";
  ASSERT_TRUE(TlsUtility::generateCertificate());
  EXPECT_EQ(TlsUtility::getCertKeyLength(certificate), 4096);
  EXPECT_TRUE(opensslOut({"x509", "-in", certificate, "-noout", "-text"}).contains("Public-Key: (4096 bit)"));
  EXPECT_TRUE(TlsUtility::isCertValid(certificate));
}

TEST_F(TlsUtilityTest, FilesThatAreNotAUsableCertificateAreReportedNotThrown)
{
  const QString certificate = path("tolvane.pem");
  ASSERT_TRUE(generateAt(certificate));
  const QByteArray pem = readAll(certificate);
  const QString keyOnly = path("key-only.pem");
  writeFile(keyOnly, pem.left(pem.indexOf("-----BEGIN CERTIFICATE-----")));
  const QString damaged = path("damaged.pem");
  writeFile(damaged,
            pem.left(pem.indexOf("-----BEGIN CERTIFICATE-----")) +
                "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n");
  const QString missing = path("missing.pem");
  const QString pattern = path("*.pem"); // taken literally, not as a pattern

  struct Case
  {
    QString file;
    QString validMessage;
    int keyLength;
    QString keyMessage;
    QString fingerprintMessage;
  };
  const QString readKey = QStringLiteral("failed to read key from certificate file: %1");
  const QString parse = QStringLiteral("failed to parse certificate file: %1");
  const Case cases[] = {
      {keyOnly, readKey, 2048, QString(), readKey},
      {damaged, parse, 2048, QString(), parse},
      {missing, readKey, -1, readKey, readKey},
      {pattern, readKey, -1, readKey, readKey},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    LogCapture log;
    EXPECT_FALSE(TlsUtility::isCertValid(c.file));
    EXPECT_EQ(log.lines(), QStringList{c.validMessage.arg(c.file)});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    LogCapture log;
    EXPECT_EQ(TlsUtility::getCertKeyLength(c.file), c.keyLength);
    EXPECT_EQ(log.lines(), c.keyMessage.isEmpty() ? QStringList() : QStringList{c.keyMessage.arg(c.file)});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    LogCapture log;
    EXPECT_TRUE(TlsUtility::certFingerprint(c.file).isEmpty());
    EXPECT_EQ(log.lines(), QStringList{c.fingerprintMessage.arg(c.file)});
  }
}

TEST_F(TlsUtilityTest, AnEllipticCurveCertificateFailsOnItsSizeOrElseOnItsKind)
{
  const QString certificate = ecCertificate();
  LogCapture log;
  EXPECT_FALSE(TlsUtility::isCertValid(certificate));
  EXPECT_EQ(log.lines(), QStringList{"key detected is the incorrect size"});
  Settings::setValue(Settings::Security::KeySize, 256);
  EXPECT_FALSE(TlsUtility::isCertValid(certificate));
  EXPECT_EQ(log.lines().last(),
            QStringLiteral("failed to read RSA key from certificate file: %1").arg(certificate));
  EXPECT_EQ(TlsUtility::getCertKeyLength(certificate), -1);
  EXPECT_EQ(TlsUtility::certFingerprint(certificate).size(), 32);
}

TEST_F(TlsUtilityTest, AFailedRunReportsItAndLeavesTheOldCertificate)
{
  const QString certificate = path("tolvane.pem");
  ASSERT_TRUE(generateAt(certificate));
  const QByteArray before = readAll(certificate);

  // A folder that cannot be made: a plain file stands where it would go.
  writeFile(path("plain"), "x");
  {
    LogCapture log;
    EXPECT_FALSE(generateAt(path("plain/tls/tolvane.pem")));
    EXPECT_EQ(log.count("failed to create directory for tls certificate"), 1);
    EXPECT_EQ(log.count("tls certificate generated"), 0);
  }
  // A certificate path that names a folder: the new file cannot take its place.
  ASSERT_TRUE(QDir().mkpath(path("folder.pem")));
  {
    LogCapture log;
    EXPECT_FALSE(generateAt(path("folder.pem")));
    EXPECT_EQ(log.count("failed to generate self-signed pem cert: could not write certificate output path:"),
              1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.count("tls certificate generated"), 0);
  }
  EXPECT_EQ(QDir(path("folder.pem")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  EXPECT_EQ(readAll(certificate), before);
}

TEST_F(TlsUtilityTest, EnabledFollowsTheSetting)
{
  EXPECT_TRUE(TlsUtility::isEnabled());
  Settings::setValue(Settings::Security::TlsEnabled, false);
  EXPECT_FALSE(TlsUtility::isEnabled());
}

} // namespace
