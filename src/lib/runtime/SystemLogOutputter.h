#pragma once

#include "runtime/ILogOutputter.h"

// Writes lines to the system log through the platform object.
class SystemLogOutputter : public ILogOutputter
{
public:
  void open(const QString &title) override;
  void close() override;
  bool write(LogLevel::Level level, const QString &message) override;
};
