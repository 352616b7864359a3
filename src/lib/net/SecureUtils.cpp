#include "net/SecureUtils.h"

#include "net/PrivateFile.h"

#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace brimlock {

namespace {

constexpr long kCertificateLifetimeSeconds = 31536000; // 365 days

template <typename T, void (*Free)(T *)> struct Deleter
{
  void operator()(T *p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using NamePtr = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;

void freeBio(BIO *bio)
{
  BIO_free(bio);
}
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, freeBio>>;

// The whole file, or nothing when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  return file.readAll();
}

BioPtr memoryBio(const QByteArray &data)
{
  return BioPtr(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
}

// The first certificate block of PEM text, parsed; found tells whether there was one at all.
X509Ptr firstPemCertificate(const QByteArray &pem, bool *found)
{
  static const QByteArray marker("-----BEGIN CERTIFICATE-----");
  const qsizetype at = pem.indexOf(marker);
  *found = at >= 0;
  if (at < 0) {
    return nullptr;
  }
  const QByteArray block = pem.mid(at);
  const BioPtr bio = memoryBio(block);
  return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The digest of the first certificate block of PEM text; source names the text in the error.
Fingerprint firstPemCertificateFingerprint(const QByteArray &pem, QCryptographicHash::Algorithm algorithm,
                                           const std::string &source)
{
  bool found = false;
  const X509Ptr certificate = firstPemCertificate(pem, &found);
  if (!certificate) {
    throw std::runtime_error("no certificate in " + source);
  }
  return sslCertFingerprint(certificate.get(), algorithm);
}

QByteArray pemOf(EVP_PKEY *key, X509 *certificate)
{
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_X509(bio.get(), certificate) != 1) {
    throw std::runtime_error("could not encode certificate");
  }
  char *data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, static_cast<qsizetype>(size));
}

} // namespace

QString formatSSLFingerprint(const QByteArray &digest, bool separators)
{
  const QByteArray hex = separators ? digest.toHex(':') : digest.toHex();
  return QString::fromLatin1(hex).toUpper();
}

Fingerprint sslCertFingerprint(const X509 *certificate, QCryptographicHash::Algorithm algorithm)
{
  if (certificate == nullptr) {
    throw std::runtime_error("certificate is null");
  }
  const EVP_MD *md = nullptr;
  if (algorithm == QCryptographicHash::Sha256) {
    md = EVP_sha256();
  } else if (algorithm == QCryptographicHash::Sha1) {
    md = EVP_sha1();
  } else {
    throw std::runtime_error("Unknown fingerprint type " + std::to_string(static_cast<int>(algorithm)));
  }

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const int result = X509_digest(certificate, md, digest, &length);
  if (result <= 0) {
    throw std::runtime_error("failed to calculate fingerprint, digest result: " + std::to_string(result));
  }
  Fingerprint fingerprint;
  fingerprint.algorithm = algorithm;
  fingerprint.digest = QByteArray(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(length));
  return fingerprint;
}

Fingerprint pemFileFingerprint(const QString &path, QCryptographicHash::Algorithm algorithm)
{
  const std::optional<QByteArray> pem = readWholeFile(path);
  if (!pem) {
    throw std::runtime_error("could not read certificate " + path.toStdString());
  }
  return firstPemCertificateFingerprint(*pem, algorithm, path.toStdString());
}

Fingerprint pemTextFingerprint(const QByteArray &pem, QCryptographicHash::Algorithm algorithm)
{
  return firstPemCertificateFingerprint(pem, algorithm, "the PEM text");
}

PemCertificateInfo readPemCertificate(const QString &path)
{
  PemCertificateInfo info;
  const std::optional<QByteArray> pem = readWholeFile(path);
  if (!pem) {
    return info;
  }
  bool found = false;
  const X509Ptr certificate = firstPemCertificate(*pem, &found);
  if (!found) {
    return info;
  }
  if (!certificate) {
    info.status = PemCertificateInfo::Status::Unparsable;
    return info;
  }
  info.sha256 = sslCertFingerprint(certificate.get(), QCryptographicHash::Sha256).digest;
  const EVP_PKEY *key = X509_get0_pubkey(certificate.get());
  if (key == nullptr) {
    info.status = PemCertificateInfo::Status::NoPublicKey;
    return info;
  }
  info.status = PemCertificateInfo::Status::Valid;
  info.keyBits = EVP_PKEY_get_bits(key);
  info.rsaKey = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
  return info;
}

void X509Free::operator()(X509 *certificate) const
{
  X509_free(certificate);
}

void EvpKeyFree::operator()(EVP_PKEY *key) const
{
  EVP_PKEY_free(key);
}

PemCredentials readPemCredentials(const QString &path)
{
  PemCredentials credentials;
  const QByteArray file = QFile::encodeName(path);
  const BioPtr forCertificate(BIO_new_file(file.constData(), "r"));
  const BioPtr forKey(BIO_new_file(file.constData(), "r"));
  if (forCertificate) {
    credentials.certificate.reset(PEM_read_bio_X509(forCertificate.get(), nullptr, nullptr, nullptr));
  }
  if (forKey) {
    credentials.key.reset(PEM_read_bio_PrivateKey(forKey.get(), nullptr, nullptr, nullptr));
  }
  return credentials;
}

int pemFileRsaKeyBits(const QString &path, bool *opened)
{
  const std::optional<QByteArray> pem = readWholeFile(path);
  if (opened != nullptr) {
    *opened = pem.has_value();
  }
  if (!pem) {
    return -1;
  }
  const BioPtr bio = memoryBio(*pem);
  // An empty pass phrase: an encrypted key is refused instead of prompting on the terminal.
  const PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char *>(""))
                        : nullptr);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    return -1;
  }
  return EVP_PKEY_get_bits(key.get());
}

QString formatSSLFingerprintColumns(const QByteArray &digest)
{
  if (digest.isEmpty()) {
    return {};
  }
  // Eight bytes of "XX:" make 24 characters.
  constexpr qsizetype kLineChars = 24;
  const QString hex = formatSSLFingerprint(digest, true);
  QString result;
  for (qsizetype at = 0; at < hex.size(); at += kLineChars) {
    result += hex.mid(at, kLineChars);
    if (result.endsWith(QLatin1Char(':'))) {
      result.chop(1);
    }
    result += QLatin1Char('\n');
  }
  result.chop(1);
  return result;
}

QString generateFingerprintArt(const QByteArray &digest)
{
  constexpr int kWidth = 17;
  constexpr int kHeight = 9;
  constexpr int kMaxVisits = 14;
  constexpr int kStart = 15;
  constexpr int kEnd = 16;
  static const QString symbols = QStringLiteral(" .o+=*BOX@%&#/^SE");

  std::array<std::array<int, kWidth>, kHeight> field{};
  int x = kWidth / 2;
  int y = kHeight / 2;
  for (const char c : digest) {
    auto byte = static_cast<unsigned char>(c);
    for (int pair = 0; pair < 4; ++pair, byte >>= 2) {
      x = std::clamp(x + ((byte & 0x1) != 0 ? 1 : -1), 0, kWidth - 1);
      y = std::clamp(y + ((byte & 0x2) != 0 ? 1 : -1), 0, kHeight - 1);
      if (field[y][x] < kMaxVisits) {
        ++field[y][x];
      }
    }
  }
  field[kHeight / 2][kWidth / 2] = kStart;
  field[y][x] = kEnd;

  const QString horizontal(kWidth, QChar(0x2550));
  QString art = QChar(0x2554) + horizontal + QChar(0x2557) + QLatin1Char('\n');
  for (const auto &row : field) {
    art += QChar(0x2551);
    for (const int count : row) {
      art += symbols.at(count);
    }
    art += QChar(0x2551);
    art += QLatin1Char('\n');
  }
  art += QChar(0x255A) + horizontal + QChar(0x255D);
  return art;
}

void generatePemSelfSignedCert(const QString &path, int keySize)
{
  PkeyPtr key(keySize > 0 ? EVP_RSA_gen(static_cast<unsigned int>(keySize)) : nullptr);
  if (!key) {
    throw std::runtime_error("failed to generate a " + std::to_string(keySize) + "bit key for certificate");
  }

  X509Ptr certificate(X509_new());
  if (!certificate) {
    throw std::runtime_error("could not allocate certificate");
  }
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kCertificateLifetimeSeconds);
  X509_set_pubkey(certificate.get(), key.get());

  NamePtr name(X509_NAME_new());
  if (!name) {
    throw std::runtime_error("could not allocate subject name");
  }
  X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>("Tolvane"), -1, -1, 0);
  X509_set_subject_name(certificate.get(), name.get());
  X509_set_issuer_name(certificate.get(), name.get());

  // An unsigned certificate would be written and then refused by every peer.
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
    throw std::runtime_error("could not sign certificate");
  }

  QString reason;
  switch (writePrivateFile(path, pemOf(key.get(), certificate.get()), &reason)) {
  case PrivateFileResult::Written:
    return;
  case PrivateFileResult::OpenFailed:
    throw std::runtime_error("could not open certificate output path");
  case PrivateFileResult::WriteFailed:
    throw std::runtime_error("could not write certificate output path: " + reason.toStdString());
  }
}

void keepCryptoStateUntilExit()
{
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace brimlock
