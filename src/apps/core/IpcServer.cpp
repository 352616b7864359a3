#include "core/IpcServer.h"

#include "core/CoreLog.h"
#include "core/CoreVersion.h"
#include "net/LocalPeer.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

using brimlock::core::log;

namespace {

// The command or key, and everything after the first "=" when there is one.
QStringList splitLine(const QString &line)
{
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  if (equals < 0) {
    return {line};
  }
  return {line.left(equals), line.mid(equals + 1)};
}

QString keyOf(const QString &message)
{
  return splitLine(message).constFirst();
}

} // namespace

namespace brimlock::core::ipc {

IpcServer::IpcServer(QObject *parent, const QString &socketName, const QByteArray &label)
    : QObject(parent), m_server(new QLocalServer(this)), m_socketName(socketName), m_label(label),
      m_allowedUser(geteuid())
{
}

IpcServer::~IpcServer()
{
  m_server->close();
}

void IpcServer::listen()
{
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, &IpcServer::handleNewConnection,
          Qt::UniqueConnection);

  const QByteArray name = m_socketName.toUtf8();
  // A socket file nobody answers on is left over from a run that ended without closing it; one
  // that answers belongs to a running program (a core started as a new instance), which keeps it.
  if (someoneAnswers()) {
    log("%z1%s ipc server failed to listen on: %s (another process is serving it)", label(),
        name.constData());
    return;
  }
  QLocalServer::removeServer(m_socketName);

  if (m_server->listen(m_socketName)) {
    log("%z4%s ipc server listening on: %s", label(), m_server->fullServerName().toUtf8().constData());
  } else {
    log("%z1%s ipc server failed to listen on: %s (%s)", label(), name.constData(),
        m_server->errorString().toUtf8().constData());
  }
}

bool IpcServer::isListening() const
{
  return m_server->isListening();
}

bool IpcServer::someoneAnswers() const
{
  QLocalSocket probe;
  probe.connectToServer(m_socketName);
  const bool answered = probe.waitForConnected(2000);
  probe.abort();
  return answered;
}

void IpcServer::handleNewConnection()
{
  QLocalSocket *socket = m_server->nextPendingConnection();
  if (socket == nullptr) {
    log("%z1%s ipc server failed to get new connection", label());
    return;
  }
  if (!isAllowedPeer(socket)) {
    log("%z1%s ipc server refused a connection from another user", label());
    socket->abort();
    socket->deleteLater();
    return;
  }
  log("%z4%s ipc server got new connection", label());
  m_clients.insert(socket, Client());
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] { handleReadyRead(socket); });
  connect(socket, &QLocalSocket::disconnected, this, [this, socket] { handleDisconnected(socket); });
  connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] { handleErrorOccurred(socket); });
  // Bytes that arrived with the connection do not signal again.
  if (socket->bytesAvailable() > 0) {
    handleReadyRead(socket);
  }
}

bool IpcServer::isAllowedPeer(QLocalSocket *socket) const
{
  uid_t uid = 0;
  return localPeerUser(static_cast<int>(socket->socketDescriptor()), uid) && uid == m_allowedUser;
}

void IpcServer::handleReadyRead(QLocalSocket *socket)
{
  if (!m_clients.contains(socket)) {
    return;
  }
  log("%z5%s ipc server ready to read data", label());
  const QByteArray bytes = socket->readAll();
  if (bytes.isEmpty()) {
    log("%z2%s ipc server got empty message", label());
    return;
  }
  m_clients[socket].buffer += bytes;

  // A line may arrive in pieces: only whole lines are handled, the rest waits for its tail.
  // Handling a line may drop the client, so it is looked up again for every line.
  for (auto client = m_clients.find(socket); client != m_clients.end(); client = m_clients.find(socket)) {
    const qsizetype end = client->buffer.indexOf('\n');
    if (end < 0) {
      if (client->buffer.size() > kMaxLineLength) {
        log("%z1%s ipc server got a line longer than %d bytes, closing the connection", label(),
            static_cast<int>(kMaxLineLength));
        dropClient(socket, true);
      }
      return;
    }
    const QString line = QString::fromUtf8(client->buffer.constData(), end);
    client->buffer.remove(0, end + 1);
    processMessage(socket, line);
  }
}

void IpcServer::processMessage(QLocalSocket *socket, const QString &line)
{
  log("%z5%s ipc server got message: %s", label(), line.toUtf8().constData());
  const QStringList parts = splitLine(line);
  const QString &command = parts.constFirst();

  if (command == QLatin1String("noop")) {
    log("%z4%s ipc server got noop message", label());
    writeToClientSocket(socket, QStringLiteral("ok"));
  } else if (command == QLatin1String("hello")) {
    if (parts.size() < 2) {
      log("%z1%s ipc client hello missing version", label());
      writeToClientSocket(socket, QStringLiteral("error=missing version"));
      socket->flush();
      dropClient(socket, true);
      return;
    }
    greet(socket, parts.at(1));
  } else if (m_clients.value(socket).greeted) {
    processCommand(socket, command, parts);
  } else {
    log("%z2%s ipc server refused a command from a client that has not greeted: %s", label(),
        command.toUtf8().constData());
    writeToClientSocket(socket, QStringLiteral("error"));
  }
  socket->flush();
}

void IpcServer::greet(QLocalSocket *socket, const QString &version)
{
  const QString ownVersion = ipcVersionText();
  log("%z4%s ipc server got hello message (version: %s)", label(), version.toUtf8().constData());
  if (version != ownVersion) {
    log("%z2%s ipc client version mismatch (client: %s, server: %s)", label(), version.toUtf8().constData(),
        ownVersion.toUtf8().constData());
    writeToClientSocket(socket, QStringLiteral("versionMismatch=%1").arg(ownVersion));
    return;
  }

  log("%z4%s ipc server sending hello back", label());
  writeToClientSocket(socket, QStringLiteral("hello=%1").arg(ownVersion));
  m_clients[socket].greeted = true;
  log("%z5ipc server replaying %d pending messages", static_cast<int>(m_pending.size()));
  for (const QString &message : std::as_const(m_pending)) {
    log("%z5%s ipc server replaying: %s", label(), message.toUtf8().constData());
    writeToClientSocket(socket, message);
  }
  m_pending.clear();
}

void IpcServer::writeToClientSocket(QLocalSocket *socket, const QString &message) const
{
  const QByteArray line = message.toUtf8() + '\n';
  if (socket->write(line) == line.size()) {
    log("%z5%s ipc server wrote message to client socket: %s", label(), message.toUtf8().constData());
  } else {
    log("%z1%s ipc server failed to write full message to client socket", label());
  }
}

void IpcServer::broadcastCommand(const QString &key, const QString &value)
{
  const QString message = value.isEmpty() ? key : QStringLiteral("%1=%2").arg(key, value);
  QList<QLocalSocket *> greeted;
  for (auto client = m_clients.cbegin(); client != m_clients.cend(); ++client) {
    if (client->greeted) {
      greeted.append(client.key());
    }
  }

  // A client that has not greeted may be no GUI at all, or a GUI that ignores reports until its
  // greeting completes: reports wait for a greeted one.
  if (greeted.isEmpty()) {
    log("%z5%s ipc server has no clients, message queued: %s", label(), message.toUtf8().constData());
    queueMessage(message);
    return;
  }
  log("%z5%s ipc server broadcasting message to %d clients: %s", label(), static_cast<int>(greeted.size()),
      message.toUtf8().constData());
  for (QLocalSocket *socket : std::as_const(greeted)) {
    writeToClientSocket(socket, message);
    socket->flush();
  }
}

void IpcServer::queueMessage(const QString &message)
{
  // Only the newest value of a key matters to a GUI that was away (a retry countdown repeats
  // every second); it keeps its place among the others by the time it was produced.
  const QString key = keyOf(message);
  m_pending.removeIf([&key](const QString &pending) { return keyOf(pending) == key; });
  m_pending.append(message);
  if (m_pending.size() > kMaxPendingMessages) {
    log("%z2%s ipc server dropped the oldest pending message: %s", label(),
        m_pending.constFirst().toUtf8().constData());
    m_pending.removeFirst();
  }
}

void IpcServer::handleDisconnected(QLocalSocket *socket)
{
  log("%z4%s ipc server client disconnected", label());
  dropClient(socket, false);
}

void IpcServer::handleErrorOccurred(QLocalSocket *socket)
{
  if (socket->error() == QLocalSocket::PeerClosedError) {
    log("%z4%s ipc server client closed connection", label());
  } else {
    log("%z1%s ipc server client error: %s", label(), socket->errorString().toUtf8().constData());
  }
  dropClient(socket, false);
}

void IpcServer::dropClient(QLocalSocket *socket, bool close)
{
  if (!m_clients.remove(socket)) {
    return;
  }
  socket->disconnect(this);
  if (close) {
    socket->disconnectFromServer();
  }
  socket->deleteLater();
}

} // namespace brimlock::core::ipc
