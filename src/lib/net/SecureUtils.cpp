#include "net/SecureUtils.h"

#include "net/PrivateFile.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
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
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("could not read certificate " + path.toStdString());
  }
  const QByteArray pem = file.readAll();
  const BioPtr bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
  const X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!certificate) {
    throw std::runtime_error("no certificate in " + path.toStdString());
  }
  return sslCertFingerprint(certificate.get(), algorithm);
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

} // namespace brimlock
