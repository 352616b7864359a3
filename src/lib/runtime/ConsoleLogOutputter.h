#pragma once

#include "runtime/ILogOutputter.h"

// Writes lines of level Fatal, Error and Warning to standard error and all
// others (Print included) to standard output, each followed by a newline and
// flushed at once.
class ConsoleLogOutputter : public ILogOutputter
{
public:
  void open(const QString &title) override;
  void close() override;
  bool write(LogLevel::Level level, const QString &message) override;
};
