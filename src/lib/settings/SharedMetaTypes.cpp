#include "settings/SharedMetaTypes.h"

#include "settings/ClientErrorType.h"
#include "settings/Coordinate.h"
#include "settings/CoreStates.h"
#include "settings/LogLevel.h"
#include "settings/Settings.h"

#include <QMetaType>

namespace brimlock {

void registerSharedMetaTypes()
{
  qRegisterMetaType<Coordinate>("Coordinate");
  qRegisterMetaType<client::ErrorType>("brimlock::client::ErrorType");
  qRegisterMetaType<core::ProcessState>("brimlock::core::ProcessState");
  qRegisterMetaType<core::ConnectionState>("brimlock::core::ConnectionState");
  qRegisterMetaType<core::ConnectionRefusal>("brimlock::core::ConnectionRefusal");
  qRegisterMetaType<LogLevel::Level>("LogLevel::Level");
  QMetaType::fromType<LogLevel>().id();
  qRegisterMetaType<Settings::ProcessMode>("Settings::ProcessMode");
  qRegisterMetaType<Settings::CoreMode>("Settings::CoreMode");
  QMetaType::fromType<Settings>().id();
}

} // namespace brimlock
