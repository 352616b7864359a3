#include "runtime/SystemLogger.h"

#include "runtime/Log.h"
#include "runtime/StopLogOutputter.h"
#include "runtime/SystemLogOutputter.h"

SystemLogger::SystemLogger(const QString &title, bool stopConsole) : m_syslog(new SystemLogOutputter)
{
  m_syslog->open(title);
  if (stopConsole) {
    m_stop = new StopLogOutputter;
    Log::getInstance()->insert(m_stop);
  }
  Log::getInstance()->insert(m_syslog);
}

SystemLogger::~SystemLogger()
{
  // The log hands each outputter back on removal; they go with these owners.
  Log::getInstance()->remove(m_syslog);
  const std::unique_ptr<SystemLogOutputter> syslog(m_syslog);
  if (m_stop != nullptr) {
    Log::getInstance()->remove(m_stop);
    const std::unique_ptr<StopLogOutputter> stop(m_stop);
  }
}
