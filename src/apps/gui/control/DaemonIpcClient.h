#pragma once

#include "gui/control/IpcClient.h"

namespace brimlock::gui::ipc {

// The link to the background service's IPC server "tolvane-daemon", which runs the core program
// on the GUI's behalf. The service answers "ok" or "error" to each command, which is not
// followed; its answer to requestLogPath leaves as logPathReceived.
class DaemonIpcClient : public IpcClient
{
  Q_OBJECT

public:
  explicit DaemonIpcClient(QObject *parent);

  void sendLogLevel(const QString &logLevel);
  // Names the settings file the service's core is to read.
  void sendConfigFile(const QString &configFile);
  void sendStartProcess();
  void sendStopProcess();
  void sendClearSettings();
  void requestLogPath();

signals:
  void logPathReceived(const QString &logPath);

protected:
  void processCommand(const QString &command, const QStringList &parts) override;
};

} // namespace brimlock::gui::ipc
