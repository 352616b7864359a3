#pragma once

#include <QString>

class SystemLogOutputter;
class StopLogOutputter;

// While it lives, the process log's lines go to the system log first; with
// stopConsole set, the outputters inserted before it (the console) no longer
// receive them. The log must outlive it.
class SystemLogger
{
public:
  SystemLogger(const QString &title, bool stopConsole);
  SystemLogger(const SystemLogger &) = delete;
  SystemLogger &operator=(const SystemLogger &) = delete;
  ~SystemLogger();

private:
  // Owned by the log while this lives.
  SystemLogOutputter *m_syslog;
  StopLogOutputter *m_stop = nullptr;
};
