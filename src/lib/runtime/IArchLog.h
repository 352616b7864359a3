#pragma once

#include "settings/LogLevel.h"

#include <QString>

// The platform's system log. Written only through the log's system-log outputter.
class IArchLog
{
public:
  virtual ~IArchLog() = default;

  // Opens the system log under the given identity.
  virtual void openLog(const QString &name) = 0;
  virtual void closeLog() = 0;
  // Writes one entry at the priority that the level maps to.
  virtual void writeLog(LogLevel::Level level, const QString &message) = 0;
};
