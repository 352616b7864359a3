#include "gui/control/IpcClient.h"

#include "gui/base/GuiVersion.h"
#include "net/LocalPeer.h"

#include <QDebug>
#include <QLocalSocket>
#include <QTimer>

#include <unistd.h>

namespace brimlock::gui::ipc {

IpcClient::IpcClient(QObject *parent, const QString &serverName, const QString &label)
    : QObject(parent), m_socket(new QLocalSocket(this)), m_serverName(serverName), m_label(label),
      m_retryTimer(new QTimer(this)), m_greetingTimer(new QTimer(this)), m_allowedUsers({geteuid(), 0})
{
  m_retryTimer->setSingleShot(true);
  m_retryTimer->setInterval(kRetryDelayMs);
  m_greetingTimer->setSingleShot(true);
  connect(m_retryTimer, &QTimer::timeout, this, &IpcClient::attemptConnection);
  connect(m_greetingTimer, &QTimer::timeout, this, &IpcClient::handleGreetingTimeout);
  connect(m_socket, &QLocalSocket::connected, this, &IpcClient::handleSocketConnected);
  connect(m_socket, &QLocalSocket::errorOccurred, this, &IpcClient::handleSocketError);
  connect(m_socket, &QLocalSocket::disconnected, this, &IpcClient::handleDisconnected);
  connect(m_socket, &QLocalSocket::readyRead, this, &IpcClient::handleReadyRead);
}

IpcClient::~IpcClient()
{
  // The socket is a child and goes with the client: its last signals must not reach a client
  // that is half destroyed.
  m_socket->disconnect(this);
}

void IpcClient::connectToServer()
{
  if (m_state == Connecting) {
    qWarning().noquote() << QStringLiteral("%1 ipc client already connecting to server").arg(m_label);
    return;
  }
  if (m_state == Connected || m_state == Disconnecting) {
    qDebug().noquote()
        << QStringLiteral("%1 ipc client not in unconnected state, disconnecting").arg(m_label);
    disconnectFromServer();
  }
  if (m_socket->state() != QLocalSocket::UnconnectedState) {
    qWarning().noquote()
        << QStringLiteral("%1 ipc client socket not in unconnected state, disconnecting").arg(m_label);
    disconnectFromServer();
  }
  m_attempts = 0;
  attemptConnection();
}

void IpcClient::attemptConnection()
{
  if (m_attempts >= kMaxAttempts) {
    qWarning().noquote()
        << QStringLiteral("%1 ipc client failed to connect after %2 attempts").arg(m_label).arg(kMaxAttempts);
    m_state = Unconnected;
    emit connectionFailed();
    return;
  }
  if (m_attempts == 0) {
    qDebug().noquote() << QStringLiteral("%1 ipc client connecting to server: %2").arg(m_label, m_serverName);
  } else {
    qDebug().noquote()
        << QStringLiteral("%1 ipc client retrying connection, attempt: %2").arg(m_label).arg(m_attempts + 1);
  }
  m_state = Connecting;
  ++m_attempts;
  m_buffer.clear();
  m_socket->connectToServer(m_serverName, QIODevice::ReadWrite);
}

void IpcClient::handleSocketConnected()
{
  if (m_state != Connecting) {
    return;
  }
  if (!isAllowedPeer()) {
    qCritical().noquote() << QStringLiteral("%1 ipc server belongs to another user, not connecting: %2")
                                 .arg(m_label, m_serverName);
    failConnection();
    return;
  }
  const QString version = ipcVersionText();
  m_socket->write(QStringLiteral("hello=%1\n").arg(version).toUtf8());
  m_socket->flush();
  qDebug().noquote() << QStringLiteral("%1 ipc client sent hello with version: %2").arg(m_label, version);
  m_greetingTimer->start(m_greetingTimeoutMs);
}

bool IpcClient::isAllowedPeer() const
{
  uid_t uid = 0;
  return localPeerUser(static_cast<int>(m_socket->socketDescriptor()), uid) && m_allowedUsers.contains(uid);
}

void IpcClient::handleSocketError()
{
  if (m_state == Connecting) {
    handleConnectionFailure();
    return;
  }
  if (m_state != Connected) {
    return;
  }
  qWarning().noquote() << QStringLiteral("%1 ipc client error: %2").arg(m_label, m_socket->errorString());
  disconnectFromServer();
  emit connectionFailed();
}

void IpcClient::handleConnectionFailure()
{
  qWarning().noquote()
      << QStringLiteral("%1 ipc client failed to connect: %2").arg(m_label, m_socket->errorString());
  m_greetingTimer->stop();
  m_state = Disconnecting;
  m_socket->abort();
  m_buffer.clear();
  m_state = Unconnected;
  m_retryTimer->start();
}

void IpcClient::handleDisconnected()
{
  if (m_state == Connecting || m_state == Disconnecting) {
    return;
  }
  qDebug().noquote() << QStringLiteral("%1 ipc client disconnected from server").arg(m_label);
  const bool wasConnected = m_state == Connected;
  m_state = Unconnected;
  m_buffer.clear();
  if (wasConnected) {
    emit connectionFailed();
  }
}

void IpcClient::handleGreetingTimeout()
{
  if (m_state != Connecting) {
    return;
  }
  qWarning().noquote() << QStringLiteral("%1 ipc server did not answer the greeting within %2 ms")
                              .arg(m_label)
                              .arg(m_greetingTimeoutMs);
  failConnection();
}

void IpcClient::failConnection()
{
  disconnectFromServer();
  emit connectionFailed();
}

void IpcClient::disconnectFromServer()
{
  m_state = Disconnecting;
  qDebug().noquote() << QStringLiteral("%1 ipc client disconnecting from server").arg(m_label);
  m_retryTimer->stop();
  m_greetingTimer->stop();
  m_socket->abort();
  m_buffer.clear();
  m_state = Unconnected;
}

void IpcClient::handleReadyRead()
{
  m_buffer += m_socket->readAll();
  qsizetype end = 0;
  // Each line may change the state or end the connection, which empties the buffer.
  while (!m_buffer.isEmpty() && (end = m_buffer.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(m_buffer.left(end));
    m_buffer.remove(0, end + 1);
    qDebug().noquote() << QStringLiteral("%1 ipc client message: %2").arg(m_label, line);
    const QStringList parts = line.split(QLatin1Char('='));
    if (m_state == Connecting) {
      handleHandshakeMessage(parts);
    } else if (m_state != Connected) {
      return;
    } else if (parts.constFirst() == QLatin1String("bye")) {
      qDebug().noquote() << QStringLiteral("%1 ipc server is shutting down").arg(m_label);
      disconnectFromServer();
      emit serverShutdown();
      return;
    } else {
      processCommand(parts.constFirst(), parts);
    }
  }
}

void IpcClient::handleHandshakeMessage(const QStringList &parts)
{
  const QString &command = parts.constFirst();
  const QString argument = parts.size() > 1 ? parts.at(1) : QString();
  if (command == QLatin1String("error")) {
    qCritical().noquote() << QStringLiteral("%1 ipc server rejected connection: %2")
                                 .arg(m_label, parts.size() > 1 ? argument : QStringLiteral("unknown"));
    failConnection();
  } else if (command == QLatin1String("hello")) {
    if (parts.size() < 2) {
      qCritical().noquote() << QStringLiteral("%1 ipc server hello missing version").arg(m_label);
      failConnection();
      return;
    }
    m_greetingTimer->stop();
    m_state = Connected;
    qDebug().noquote() << QStringLiteral("%1 ipc client connected").arg(m_label);
    emit connected();
  } else if (command == QLatin1String("versionMismatch")) {
    m_greetingTimer->stop();
    qWarning().noquote() << QStringLiteral("%1 ipc version mismatch (client: %2, server: %3)")
                                .arg(m_label, ipcVersionText(),
                                     parts.size() > 1 ? argument : QStringLiteral("unknown"));
    m_state = Connected;
    emit versionMismatch();
  }
}

void IpcClient::sendMessage(const QString &message)
{
  if (m_state != Connected) {
    qWarning().noquote() << QStringLiteral("%1 cannot send command, ipc client not connected").arg(m_label);
    return;
  }
  m_socket->write(message.toUtf8() + '\n');
  m_socket->flush();
  qDebug().noquote() << QStringLiteral("%1 ipc client sent message: %2").arg(m_label, message);
}

void IpcClient::processCommand(const QString &, const QStringList &) {}

} // namespace brimlock::gui::ipc
