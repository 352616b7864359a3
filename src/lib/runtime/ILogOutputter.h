#pragma once

#include "settings/LogLevel.h"

#include <QString>

// A destination of log lines. The log calls every operation with its own
// mutex held, one outputter at a time; an outputter therefore must not log.
class ILogOutputter
{
public:
  virtual ~ILogOutputter() = default;

  // Called when the outputter is inserted into the log.
  virtual void open(const QString &title) = 0;
  virtual void close() = 0;
  // Writes one finished line (without a trailing newline). Returning false
  // keeps the line from the outputters after this one in the log's chain.
  virtual bool write(LogLevel::Level level, const QString &message) = 0;
};
