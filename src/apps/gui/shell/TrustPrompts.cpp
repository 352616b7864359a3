#include "gui/shell/TrustPrompts.h"

#include "gui/control/CoreProcess.h"
#include "gui/dialogs/FingerprintDialog.h"
#include "gui/layout/ServerConfig.h"
#include "gui/shell/LocalCertificate.h"
#include "gui/shell/Messages.h"
#include "net/FingerprintDatabase.h"
#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QCryptographicHash>
#include <QMessageBox>
#include <QRegularExpression>
#include <QWidget>

#include <utility>

namespace brimlock::gui {

namespace {

// A SHA-256 fingerprint as the core reports it, once its colons are gone.
const QRegularExpression kFingerprintHex(QStringLiteral("^[0-9A-Fa-f]{64}$"));

} // namespace

TrustPrompts::TrustPrompts(Window window, CoreProcess &core, const ServerConfig &layout,
                           const LocalCertificate &certificate)
    : m_window(std::move(window)), m_core(core), m_layout(layout), m_certificate(certificate)
{
}

void TrustPrompts::peerFingerprint(const QString &fingerprint, const QString &address)
{
  QString hex = fingerprint;
  hex.remove(QLatin1Char(':'));
  if (!kFingerprintHex.match(hex).hasMatch()) {
    qWarning("ignoring a peer fingerprint that is not a SHA-256 digest");
    return;
  }
  const Fingerprint peer{QCryptographicHash::Sha256, QByteArray::fromHex(hex.toLatin1())};

  const bool clientSide = m_core.mode() == Settings::CoreMode::Client;
  QStringList &asked = clientSide ? m_askedServerFingerprints : m_askedClientFingerprints;
  const QString trustFile = clientSide ? Settings::tlsTrustedServersDb() : Settings::tlsTrustedClientsDb();

  if (asked.contains(hex)) {
    qDebug("ignoring fingerprint, already handled");
    return;
  }
  FingerprintDatabase database;
  database.read(trustFile);
  if (database.isTrusted(peer)) {
    qDebug("fingerprint is trusted");
    if (!clientSide && hex == m_provisionalClient) {
      m_provisionalClientBack = true;
    }
    return;
  }

  // Noted before the dialog opens: reports that arrive while it is open are not asked again.
  asked.append(hex);
  if (clientSide) {
    m_core.stop();
  }
  const QString peerAddress = clientSide && address.isEmpty() ? m_core.connection().serverAddress() : address;
  FingerprintDialog dialog(&m_window.widget, m_certificate.fingerprint(),
                           clientSide ? FingerprintDialogMode::NewServer : FingerprintDialogMode::NewClient,
                           peer, peerAddress);
  if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  database.addTrusted(peer);
  if (database.write(trustFile)) {
    asked.removeAll(hex);
    if (clientSide) {
      m_core.start();
    } else {
      m_provisionalClient = hex;
      m_provisionalClientBack = false;
    }
  } else {
    qCritical().noquote() << "unable to write fingerprint to db:" << trustFile;
    m_core.stop();
  }
}

void TrustPrompts::unrecognisedClient(const QString &name)
{
  if (m_ignoredClients.contains(name)) {
    qDebug("ignoring %s:", qUtf8Printable(name));
    withdrawProvisionalTrust();
    return;
  }
  if (m_newClientPromptOpen || m_window.proposingClient()) {
    return;
  }
  if (m_layout.computerExists(name)) {
    return;
  }
  if (m_layout.useExternalConfig() || m_layout.isFull()) {
    withdrawProvisionalTrust();
    return;
  }
  m_newClientPromptOpen = true;
  m_window.bringForward();
  if (messages::showNewClientPrompt(&m_window.widget, name)) {
    confirmProvisionalTrust();
    m_window.addClient(name);
  } else {
    m_ignoredClients.insert(name);
    withdrawProvisionalTrust();
  }
  m_newClientPromptOpen = false;
}

void TrustPrompts::invalidClientName()
{
  withdrawProvisionalTrust();
}

void TrustPrompts::clientsConnected(const QStringList &clients)
{
  for (const QString &name : clients) {
    if (!m_connectedClients.contains(name)) {
      confirmProvisionalTrust();
      break;
    }
  }
  m_connectedClients = clients;
}

void TrustPrompts::confirmProvisionalTrust()
{
  if (m_provisionalClientBack) {
    m_provisionalClient.clear();
    m_provisionalClientBack = false;
  }
}

void TrustPrompts::withdrawProvisionalTrust()
{
  if (!m_provisionalClientBack) {
    return;
  }
  const QString hex = std::exchange(m_provisionalClient, QString());
  m_provisionalClientBack = false;
  const Fingerprint refused{QCryptographicHash::Sha256, QByteArray::fromHex(hex.toLatin1())};
  const QString trustFile = Settings::tlsTrustedClientsDb();
  FingerprintDatabase database;
  database.read(trustFile);
  FingerprintDatabase kept;
  for (const Fingerprint &fingerprint : database.fingerprints()) {
    if (!(fingerprint == refused)) {
      kept.addTrusted(fingerprint);
    }
  }
  if (!kept.write(trustFile)) {
    qCritical().noquote() << "unable to write fingerprint to db:" << trustFile;
    return;
  }
  // Not asked about again in this run: the server refuses it by itself, as after a No.
  m_askedClientFingerprints.append(hex);
  qInfo("the server refused the client it was asked to trust, its fingerprint is no longer trusted");
}

void TrustPrompts::connectionRefused(core::ConnectionRefusal reason)
{
  if (reason != core::ConnectionRefusal::AlreadyConnected || !m_window.widget.isVisible() ||
      m_refusalPromptOpen) {
    return;
  }
  m_refusalPromptOpen = true;
  m_window.bringForward();
  // The server's address is what the user typed: it is escaped before it joins the markup.
  QMessageBox::warning(
      &m_window.widget, tr("%1 Connection Error").arg(kAppName),
      tr("<p>Failed to connect to the server '%1'.</p><p>A Client with your name is already connected to the "
         "server.</p>Please ensure that you're using a unique name and that only a single instance of the "
         "client process is running.</p>")
          .arg(m_core.connection().serverAddress().toHtmlEscaped()),
      QMessageBox::Ok);
  m_refusalPromptOpen = false;
}

void TrustPrompts::askAgainAboutServers()
{
  m_askedServerFingerprints.clear();
}

} // namespace brimlock::gui
