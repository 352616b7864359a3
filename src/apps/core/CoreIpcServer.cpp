#include "core/CoreIpcServer.h"

#include "core/CoreVersion.h"
#include "net/IpcSend.h"
#include "runtime/Log.h"

#include <QMetaEnum>

namespace brimlock::core::ipc {

namespace {
CoreIpcServer *s_instance = nullptr;
}

CoreIpcServer::CoreIpcServer(QObject *parent)
    : IpcServer(parent, QLatin1String(kProgramName), QByteArrayLiteral("core"))
{
  s_instance = this;
  brimlock::setIpcSendHandler([this](const QString &key, const QString &value) {
    {
      const std::lock_guard lock(m_reportsMutex);
      m_reports.emplace_back(key, value);
    }
    // Dropped by Qt when the server is gone before the call runs. Invoked by name, so that the
    // posted call owns all it carries and ends on the main thread: a posted functor would be
    // shared with this thread under a count kept inside Qt, and destroyed by whichever side lets
    // go last, possibly this thread while the main thread has just run it.
    QMetaObject::invokeMethod(this, "sendReports", Qt::QueuedConnection);
  });
}

CoreIpcServer::~CoreIpcServer()
{
  brimlock::setIpcSendHandler({});
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void CoreIpcServer::sendReports()
{
  std::deque<std::pair<QString, QString>> reports;
  {
    const std::lock_guard lock(m_reportsMutex);
    reports.swap(m_reports);
  }
  for (const auto &[key, value] : reports) {
    broadcastCommand(key, value);
  }
}

CoreIpcServer *CoreIpcServer::instance()
{
  return s_instance;
}

void CoreIpcServer::processCommand(QLocalSocket *socket, const QString &command, const QStringList &)
{
  if (command == QLatin1String("stop")) {
    log("%z4core ipc server got stop message");
    writeToClientSocket(socket, QStringLiteral("ok"));
    broadcastCommand(QStringLiteral("bye"), QString());
    emit stopProcessRequested();
  } else {
    log("%z2core ipc server got unknown command: %s", command.toUtf8().constData());
  }
}

} // namespace brimlock::core::ipc
