#pragma once

#include "core/IpcServer.h"
#include "net/IpcSend.h"
#include "settings/CoreStates.h"

#include <QString>

#include <deque>
#include <mutex>
#include <utility>

namespace brimlock::core::ipc {

// The core program's IPC server on the socket "tolvane-core", through which the GUI watches the
// core and stops it. While it exists it is the process's one instance and receives every report
// given to ipcSendToClient, from any thread, as a queued call on its own (the main) thread, in
// the order each thread posted them.
//
// Command of a greeted client: "stop" answers "ok", sends the report "bye" and emits
// stopProcessRequested.
class CoreIpcServer : public IpcServer
{
  Q_OBJECT

public:
  explicit CoreIpcServer(QObject *parent);
  ~CoreIpcServer() override;

  // The process's instance, null while there is none.
  static CoreIpcServer *instance();

protected:
  void processCommand(QLocalSocket *socket, const QString &command, const QStringList &parts) override;

private:
  // Broadcasts the reports waiting, in the order they were given.
  Q_INVOKABLE void sendReports();

  // Reports given on any thread, taken by the main thread. They pass under this lock rather than
  // inside the queued call: the strings are shared with the thread that made them, which may
  // drop its copies while the main thread reads them, and only this lock orders the two.
  std::mutex m_reportsMutex;
  std::deque<std::pair<QString, QString>> m_reports;
};

} // namespace brimlock::core::ipc
