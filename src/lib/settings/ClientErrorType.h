#pragma once

#include <QObject>

namespace brimlock::client {
Q_NAMESPACE

// The kind of a client connection error.
enum class ErrorType { NoError = 0, AlreadyConnected = 1, HostnameError = 2, GenericError = 3 };
Q_ENUM_NS(ErrorType)

} // namespace brimlock::client
