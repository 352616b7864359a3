#pragma once

#include "core/IpcServer.h"

namespace brimlock::core::ipc {

// The IPC server of the background service that runs the core on the GUI's behalf, on the socket
// "tolvane-daemon". Commands of a greeted client: "start", "stop", "clearSettings" (each emits
// its signal and answers "ok"), "logPath" (answers with the service's log file),
// "logLevel=<level>" and "configFile=<path>" (emit their signal with the argument and answer
// "ok"; "error" without an argument).
class DaemonIpcServer : public IpcServer
{
  Q_OBJECT

public:
  DaemonIpcServer(QObject *parent, const QString &logFilename);

protected:
  void processCommand(QLocalSocket *socket, const QString &command, const QStringList &parts) override;

private:
  // Emits the signal with the command's argument and answers "ok", or answers "error" when the
  // argument is missing or empty.
  struct ArgumentTexts
  {
    const char *invalid;  // no "=" in the line
    const char *empty;    // nothing after the "="
    const char *accepted; // "%s" takes the argument
  };
  void handleArgumentCommand(QLocalSocket *socket, const QStringList &parts, const ArgumentTexts &texts,
                             void (IpcServer::*signal)(const QString &));

  QString m_logFilename;
};

} // namespace brimlock::core::ipc
