#include "gui/control/CoreIpcClient.h"

namespace brimlock::gui::ipc {

CoreIpcClient::CoreIpcClient(QObject *parent)
    : IpcClient(parent, QStringLiteral("tolvane-core"), QStringLiteral("core"))
{
}

void CoreIpcClient::sendStop()
{
  sendMessage(QStringLiteral("stop"));
}

void CoreIpcClient::processCommand(const QString &command, const QStringList &parts)
{
  emit commandReceived(command, parts.size() > 1 ? parts.at(1) : QString());
}

} // namespace brimlock::gui::ipc
