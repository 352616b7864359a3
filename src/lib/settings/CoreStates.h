#pragma once

#include <QObject>

// States and reasons that the core program and the GUI exchange by key name.
namespace brimlock::core {
Q_NAMESPACE

// The GUI's view of the core program; written only by its core controller.
enum class ProcessState { Starting = 0, Started = 1, Stopping = 2, Stopped = 3, RetryPending = 4 };
Q_ENUM_NS(ProcessState)

// Reported by the core to the GUI under "connectionState".
enum class ConnectionState { Disconnected = 0, Connecting = 1, Connected = 2, Listening = 3 };
Q_ENUM_NS(ConnectionState)

// Why a server refused this client; reported under "connectionRefused".
enum class ConnectionRefusal {
  IncompatibleVersion = 0,
  AlreadyConnected = 1,
  UnknownClient = 2,
  ProtocolError = 3
};
Q_ENUM_NS(ConnectionRefusal)

} // namespace brimlock::core
