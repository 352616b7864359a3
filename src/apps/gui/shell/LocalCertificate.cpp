#include "gui/shell/LocalCertificate.h"

#include "gui/dialogs/TlsUtility.h"
#include "gui/shell/Messages.h"
#include "net/PrivateFile.h"
#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace brimlock::gui {

namespace {

constexpr int kMinKeySize = 2048;

// A copy of the certificate file beside it, readable by its owner only, under a name of its own;
// the copy's path, or empty when none could be written.
QString backupCertificate(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QByteArray content = file.readAll();
  const QString backup = QStringLiteral("%1.backup-%2").arg(path).arg(QDateTime::currentMSecsSinceEpoch());
  return writePrivateFile(backup, content) == PrivateFileResult::Written ? backup : QString();
}

QString certificatePath()
{
  return Settings::value(Settings::Security::Certificate).toString();
}

} // namespace

LocalCertificate::LocalCertificate(QWidget &window) : m_window(window) {}

void LocalCertificate::check()
{
  if (!TlsUtility::isEnabled()) {
    return;
  }
  if (Settings::value(Settings::Security::KeySize).toInt() < kMinKeySize) {
    QMessageBox::information(&m_window, kAppName,
                             tr("Your current TLS key is smaller than the minimum allowed size, A new key "
                                "2048-bit key will be generated."),
                             QMessageBox::Ok);
    Settings::setValue(Settings::Security::KeySize, kMinKeySize);
  }
  if (TlsUtility::isCertValid(certificatePath())) {
    load();
    return;
  }
  regenerate();
}

void LocalCertificate::settingChanged(const QString &key)
{
  if (key != Settings::Security::Certificate && key != Settings::Security::KeySize &&
      key != Settings::Security::TlsEnabled && key != Settings::Security::CheckPeers) {
    return;
  }
  if (!TlsUtility::isEnabled()) {
    return;
  }
  if (!TlsUtility::isCertValid(certificatePath())) {
    qWarning().noquote() << tr("invalid certificate, generating a new one");
    regenerate();
  }
  load();
}

bool LocalCertificate::regenerate()
{
  const QString path = certificatePath();
  QString backup;
  if (QFileInfo::exists(path)) {
    backup = backupCertificate(path);
    if (backup.isEmpty()) {
      qWarning("the certificate %s could not be kept, it is not replaced", qUtf8Printable(path));
      return false;
    }
  }
  if (!TlsUtility::generateCertificate()) {
    return false;
  }
  load();
  if (!backup.isEmpty()) {
    qWarning("the certificate %s was not usable and has been replaced; the old one is kept in %s",
             qUtf8Printable(path), qUtf8Printable(backup));
    if (messages::isInteractive()) {
      QMessageBox::warning(&m_window, kAppName,
                           tr("The TLS certificate was not usable and a new one has been made. Computers "
                              "that trusted the old one must accept the new fingerprint.\n\nThe old "
                              "certificate is kept in %1.")
                               .arg(backup));
    }
  }
  return true;
}

void LocalCertificate::load()
{
  m_fingerprint = Fingerprint{QCryptographicHash::Sha256, TlsUtility::certFingerprint(certificatePath())};
}

} // namespace brimlock::gui
