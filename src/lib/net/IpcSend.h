#pragma once

#include <QLatin1String>
#include <QMetaEnum>
#include <QString>

#include <functional>

// The path from the core's components to the GUI's IPC link. The core's IPC server
// installs a handler that queues each pair onto its own thread; until one is installed
// (and in tests that install their own) messages go nowhere else.
namespace brimlock {

using IpcSendHandler = std::function<void(const QString &key, const QString &value)>;

// Installs the receiver of ipcSendToClient; an empty handler removes it. Waits for a
// call in progress on another thread to finish, so a removed handler is never called again.
void setIpcSendHandler(IpcSendHandler handler);

} // namespace brimlock

// Hands one key and value to the installed handler; dropped when none is installed.
// Any thread. The handler runs on the calling thread and must not block or call back here.
void ipcSendToClient(const QString &key, const QString &value);

// Reports "connectionState" with the key name of the state (a brimlock::core::ConnectionState,
// which the caller's layer defines). Any thread.
template <typename ConnectionState> void ipcSendConnectionState(ConnectionState state)
{
  const QMetaEnum names = QMetaEnum::fromType<ConnectionState>();
  ipcSendToClient(QStringLiteral("connectionState"),
                  QLatin1String(names.valueToKey(static_cast<int>(state))));
}
