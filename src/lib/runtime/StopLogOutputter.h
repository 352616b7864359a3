#pragma once

#include "runtime/ILogOutputter.h"

// Ends a line's way along the log's chain: outputters behind it receive
// nothing.
class StopLogOutputter : public ILogOutputter
{
public:
  void open(const QString &) override {}
  void close() override {}
  bool write(LogLevel::Level, const QString &) override { return false; }
};
