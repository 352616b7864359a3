#include "runtime/ArchLogUnix.h"

#include <syslog.h>

namespace {

int priorityOf(LogLevel::Level level)
{
  switch (level) {
  case LogLevel::Level::Fatal:
    return LOG_CRIT;
  case LogLevel::Level::Error:
    return LOG_ERR;
  case LogLevel::Level::Warning:
    return LOG_WARNING;
  case LogLevel::Level::Info:
    return LOG_INFO;
  default:
    return LOG_DEBUG;
  }
}

} // namespace

void ArchLogUnix::openLog(const QString &name)
{
  // The previous identity is freed only once the system log holds the new one.
  QByteArray ident = name.toLocal8Bit();
  openlog(ident.constData(), 0, LOG_DAEMON);
  m_ident.swap(ident);
}

void ArchLogUnix::closeLog()
{
  closelog();
}

void ArchLogUnix::writeLog(LogLevel::Level level, const QString &message)
{
  syslog(priorityOf(level), "%s", message.toLocal8Bit().constData());
}
