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

// Why a client's latest connection attempt failed; reported under "connectionFailed" after each
// failed attempt, so that the user is told why the client is not connected.
enum class ConnectionFailure {
  Other = 0,
  HostNotFound = 1,          // the server's name does not resolve
  Refused = 2,               // nothing listens at the server's address
  Unreachable = 3,           // no route to the server's address
  TimedOut = 4,              // the server did not answer in time
  Untrusted = 5,             // the server's certificate is not trusted here
  SecureFailed = 6,          // the secure connection could not be agreed
  ClosedBeforeHandshake = 7, // the server ended the connection before the handshake finished
  NameRefused = 8,           // the server refused this computer's name
  AlreadyConnected = 9,      // a computer of this name is already connected to the server
  IncompatibleVersion = 10,  // the server speaks an incompatible protocol version
  ProtocolError = 11         // the server sent something this client cannot use, or refused it
};
Q_ENUM_NS(ConnectionFailure)

} // namespace brimlock::core
