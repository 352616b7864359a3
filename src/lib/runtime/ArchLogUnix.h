#pragma once

#include "runtime/IArchLog.h"

#include <QByteArray>

// The system log (syslog) under facility LOG_DAEMON. Fatal and Error lines are written at
// critical and error priority so that they show in a default system log view; Info and
// Warning at their own priorities; Debug, Verbose and Print lines at debug priority.
// Texts go out in the local 8-bit encoding.
class ArchLogUnix : public IArchLog
{
public:
  ArchLogUnix() = default;
  ArchLogUnix(const ArchLogUnix &) = delete;
  ArchLogUnix &operator=(const ArchLogUnix &) = delete;
  ~ArchLogUnix() override = default;

  void openLog(const QString &name) override;
  void closeLog() override;
  void writeLog(LogLevel::Level level, const QString &message) override;

private:
  // The system log keeps a pointer to the identity until it is closed or opened again.
  QByteArray m_ident;
};
