#include "gui/control/DaemonIpcClient.h"

namespace brimlock::gui::ipc {

DaemonIpcClient::DaemonIpcClient(QObject *parent)
    : IpcClient(parent, QStringLiteral("tolvane-daemon"), QStringLiteral("daemon"))
{
}

void DaemonIpcClient::sendLogLevel(const QString &logLevel)
{
  sendMessage(QStringLiteral("logLevel=%1").arg(logLevel));
}

void DaemonIpcClient::sendConfigFile(const QString &configFile)
{
  sendMessage(QStringLiteral("configFile=%1").arg(configFile));
}

void DaemonIpcClient::sendStartProcess()
{
  sendMessage(QStringLiteral("start"));
}

void DaemonIpcClient::sendStopProcess()
{
  sendMessage(QStringLiteral("stop"));
}

void DaemonIpcClient::sendClearSettings()
{
  sendMessage(QStringLiteral("clearSettings"));
}

void DaemonIpcClient::requestLogPath()
{
  sendMessage(QStringLiteral("logPath"));
}

void DaemonIpcClient::processCommand(const QString &command, const QStringList &parts)
{
  if (command == QLatin1String("logPath") && parts.size() == 2) {
    emit logPathReceived(parts.at(1));
  }
}

} // namespace brimlock::gui::ipc
