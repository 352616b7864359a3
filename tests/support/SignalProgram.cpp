#include "support/SignalProgram.h"

#include <csignal>

bool signalProgram(const QProcess &process, int signal)
{
  const qint64 pid = process.processId();
  if (process.state() != QProcess::Running || pid <= 0) {
    return false;
  }
  return ::kill(static_cast<pid_t>(pid), signal) == 0;
}
