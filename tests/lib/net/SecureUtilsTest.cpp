#include "net/SecureUtils.h"

#include "support/FileMode.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"
#include "support/RunCommand.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using brimlock::formatSSLFingerprint;
using brimlock::generatePemSelfSignedCert;
using brimlock::pemFileFingerprint;
using brimlock::sslCertFingerprint;

QByteArray readAll(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString opensslOut(const QStringList &arguments)
{
  const CommandResult r = runCommand(QStringLiteral("openssl"), arguments);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).trimmed();
}

std::unique_ptr<X509, void (*)(X509 *)> loadCertificate(const QString &path)
{
  std::unique_ptr<X509, void (*)(X509 *)> cert(nullptr, X509_free);
  FILE *f = fopen(QFile::encodeName(path).constData(), "r");
  if (f != nullptr) {
    cert.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
    fclose(f);
  }
  return cert;
}

template <typename F> std::string errorOf(F &&f)
{
  try {
    f();
  } catch (const std::runtime_error &e) {
    return e.what();
  }
  return "no error";
}

// One 2048-bit certificate for the whole suite: key generation is slow.
class GeneratedCertificateTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    s_dir = new QTemporaryDir;
    s_path = s_dir->filePath(QStringLiteral("tolvane.pem"));
    s_before = QDateTime::currentSecsSinceEpoch();
    generatePemSelfSignedCert(s_path, 2048);
  }
  static void TearDownTestSuite()
  {
    delete s_dir;
    s_dir = nullptr;
  }

  static QTemporaryDir *s_dir;
  static QString s_path;
  static qint64 s_before;
};
QTemporaryDir *GeneratedCertificateTest::s_dir = nullptr;
QString GeneratedCertificateTest::s_path;
qint64 GeneratedCertificateTest::s_before = 0;

TEST_F(GeneratedCertificateTest, OpensslReadsTheExpectedCertificate)
{
  EXPECT_EQ(opensslOut({"x509", "-in", s_path, "-noout", "-serial"}), QStringLiteral("serial=01"));
  EXPECT_EQ(opensslOut({"x509", "-in", s_path, "-noout", "-subject"}),
            QStringLiteral("subject=CN = Tolvane"));
  EXPECT_EQ(opensslOut({"x509", "-in", s_path, "-noout", "-issuer"}), QStringLiteral("issuer=CN = Tolvane"));
  const QString text = opensslOut({"x509", "-in", s_path, "-noout", "-text"});
  EXPECT_TRUE(text.contains(QStringLiteral("Signature Algorithm: sha256WithRSAEncryption")));
  EXPECT_TRUE(text.contains(QStringLiteral("Public-Key: (2048 bit)")));
  EXPECT_FALSE(text.contains(QStringLiteral("X509v3 extensions")));
  EXPECT_EQ(opensslOut({"verify", "-CAfile", s_path, s_path}), s_path + QStringLiteral(": OK"));
}

TEST_F(GeneratedCertificateTest, ValidFor365DaysFromCreation)
{
  auto cert = loadCertificate(s_path);
  ASSERT_TRUE(cert);
  int days = 0;
  int seconds = 0;
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert.get()), X509_get0_notAfter(cert.get())),
            1);
  EXPECT_EQ(days, 365);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(opensslOut({"x509", "-in", s_path, "-noout", "-checkend", "0"}),
            QStringLiteral("Certificate will not expire"));
  // Valid from the moment of creation, not from some fixed or back-dated time.
  std::unique_ptr<ASN1_TIME, void (*)(ASN1_TIME *)> before(
      ASN1_TIME_set(nullptr, static_cast<time_t>(s_before)), ASN1_TIME_free);
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, before.get(), X509_get0_notBefore(cert.get())), 1);
  EXPECT_EQ(days, 0);
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 600);
}

TEST_F(GeneratedCertificateTest, KeyComesFirstMatchesAndIsOwnerOnly)
{
  const QByteArray pem = readAll(s_path);
  EXPECT_TRUE(pem.startsWith("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_LT(pem.indexOf("-----END PRIVATE KEY-----"), pem.indexOf("-----BEGIN CERTIFICATE-----"));
  EXPECT_TRUE(pem.endsWith("-----END CERTIFICATE-----\n"));
  EXPECT_EQ(pem.count("-----BEGIN"), 2);
  EXPECT_EQ(fileMode(s_path), 0600);
  EXPECT_EQ(opensslOut({"rsa", "-in", s_path, "-check", "-noout"}), QStringLiteral("RSA key ok"));
  EXPECT_EQ(opensslOut({"pkey", "-in", s_path, "-pubout"}),
            opensslOut({"x509", "-in", s_path, "-noout", "-pubkey"}));
}

TEST_F(GeneratedCertificateTest, FingerprintMatchesOpenssl)
{
  auto cert = loadCertificate(s_path);
  ASSERT_TRUE(cert);
  const Fingerprint sha256 = sslCertFingerprint(cert.get(), QCryptographicHash::Sha256);
  EXPECT_TRUE(sha256.isValid());
  EXPECT_EQ(QStringLiteral("sha256 Fingerprint=") + formatSSLFingerprint(sha256.digest, true),
            opensslOut({"x509", "-in", s_path, "-noout", "-fingerprint", "-sha256"}));
  const Fingerprint sha1 = sslCertFingerprint(cert.get(), QCryptographicHash::Sha1);
  EXPECT_EQ(sha1.digest.size(), 20);
  EXPECT_EQ(QStringLiteral("sha1 Fingerprint=") + formatSSLFingerprint(sha1.digest, true),
            opensslOut({"x509", "-in", s_path, "-noout", "-fingerprint", "-sha1"}));
}

TEST_F(GeneratedCertificateTest, AFilesFingerprintIsItsCertificatesOrAReadError)
{
  auto cert = loadCertificate(s_path);
  ASSERT_TRUE(cert);
  EXPECT_EQ(pemFileFingerprint(s_path, QCryptographicHash::Sha256),
            sslCertFingerprint(cert.get(), QCryptographicHash::Sha256));

  const QString missing = s_dir->filePath(QStringLiteral("missing.pem"));
  EXPECT_EQ(errorOf([&] { pemFileFingerprint(missing, QCryptographicHash::Sha256); }),
            "could not read certificate " + missing.toStdString());
  const QString keyOnly = s_dir->filePath(QStringLiteral("key-only.pem"));
  QFile out(keyOnly);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  const QByteArray pem = readAll(s_path);
  out.write(pem.left(pem.indexOf("-----BEGIN CERTIFICATE-----")));
  out.close();
  EXPECT_EQ(errorOf([&] { pemFileFingerprint(keyOnly, QCryptographicHash::Sha256); }),
            "no certificate in " + keyOnly.toStdString());
}

TEST_F(GeneratedCertificateTest, UnknownAlgorithmIsRefused)
{
  auto cert = loadCertificate(s_path);
  ASSERT_TRUE(cert);
  EXPECT_EQ(errorOf([&] { sslCertFingerprint(cert.get(), QCryptographicHash::Md5); }),
            "Unknown fingerprint type 1");
  EXPECT_EQ(errorOf([&] { sslCertFingerprint(nullptr, QCryptographicHash::Sha256); }), "certificate is null");
}

TEST(SecureUtilsTest, FormatsDigests)
{
  const QByteArray bytes("\x0a\xff", 2);
  EXPECT_EQ(formatSSLFingerprint(bytes, true), QStringLiteral("0A:FF"));
  EXPECT_EQ(formatSSLFingerprint(bytes, false), QStringLiteral("0AFF"));
  EXPECT_EQ(formatSSLFingerprint({}, true), QString());
  EXPECT_EQ(formatSSLFingerprint(QByteArray(32, '\x11'), true).size(), 95);
  EXPECT_EQ(formatSSLFingerprint(QByteArray(32, '\x11'), false).size(), 64);
}

TEST(SecureUtilsTest, MissingFolderIsReported)
{
  QTemporaryDir dir;
  EXPECT_EQ(
      errorOf([&] { generatePemSelfSignedCert(dir.filePath(QStringLiteral("no/such/tolvane.pem")), 1024); }),
      "could not open certificate output path");
}

TEST(SecureUtilsTest, ImpossibleKeySizeIsReported)
{
  QTemporaryDir dir;
  EXPECT_EQ(errorOf([&] { generatePemSelfSignedCert(dir.filePath(QStringLiteral("c.pem")), 0); }),
            "failed to generate a 0bit key for certificate");
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("c.pem"))));
}

TEST(SecureUtilsTest, ReplacesAnOldFileWithFreshKeyAndOwnerOnlyMode)
{
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("c.pem"));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write(QByteArray(10000, 'x'));
  old.close();
  ASSERT_TRUE(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));

  generatePemSelfSignedCert(path, 1024);
  EXPECT_EQ(fileMode(path), 0600);
  EXPECT_TRUE(readAll(path).startsWith("-----BEGIN PRIVATE KEY-----"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("c.pem")});
}

TEST(SecureUtilsTest, TruncatedWriteIsReportedAndKeepsTheOldFile)
{
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("c.pem"));
  generatePemSelfSignedCert(path, 1024);
  const QByteArray before = readAll(path);
  std::string error;
  {
    FileSizeLimit diskFull(200);
    error = errorOf([&] { generatePemSelfSignedCert(path, 1024); });
  }
  EXPECT_EQ(error.rfind("could not write certificate output path: ", 0), 0u) << error;
  EXPECT_EQ(readAll(path), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("c.pem")});
}

} // namespace
