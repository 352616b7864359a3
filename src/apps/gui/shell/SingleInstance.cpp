#include "gui/shell/SingleInstance.h"

#include "settings/Constants.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

namespace brimlock::gui {

QString guiInstanceKey()
{
  return QStringLiteral("%1-gui").arg(kAppId);
}

SingleInstanceGuard::SingleInstanceGuard(const QString &key) : m_memory(key) {}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire()
{
  // Attaching and detaching at once removes a segment that no process uses any more; a live
  // instance keeps its own attachment.
  if (m_memory.attach(QSharedMemory::ReadWrite)) {
    m_memory.detach();
  }
  if (m_memory.create(1, QSharedMemory::ReadWrite)) {
    return Outcome::Running;
  }
  if (m_memory.error() == QSharedMemory::AlreadyExists) {
    return Outcome::AlreadyRunning;
  }
  qWarning("single instance check failed: %s", qUtf8Printable(m_memory.errorString()));
  return Outcome::Unguarded;
}

bool wakeRunningInstance(const QString &name, int timeoutMs)
{
  QLocalSocket socket;
  socket.connectToServer(name, QIODevice::ReadOnly);
  const bool connected = socket.waitForConnected(timeoutMs);
  socket.disconnectFromServer();
  return connected;
}

InstanceServer::InstanceServer(const QString &name, QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      socket->disconnectFromServer();
    }
    emit wakeRequested();
  });
  QLocalServer::removeServer(name);
  if (!m_server->listen(name)) {
    qWarning("cannot listen for a second start on %s: %s", qUtf8Printable(name),
             qUtf8Printable(m_server->errorString()));
  }
}

bool InstanceServer::isListening() const
{
  return m_server->isListening();
}

} // namespace brimlock::gui
