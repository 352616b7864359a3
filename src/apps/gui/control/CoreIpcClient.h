#pragma once

#include "gui/control/IpcClient.h"

namespace brimlock::gui::ipc {

// The link to the core program's IPC server "tolvane-core": every report of the core leaves as
// commandReceived with its key and the text between the first and a second "=".
class CoreIpcClient : public IpcClient
{
  Q_OBJECT

public:
  explicit CoreIpcClient(QObject *parent);

  // Asks the core to quit; it answers "ok" and says "bye".
  void sendStop();

signals:
  void commandReceived(const QString &command, const QString &args);

protected:
  void processCommand(const QString &command, const QStringList &parts) override;
};

} // namespace brimlock::gui::ipc
