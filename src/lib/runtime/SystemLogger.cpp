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
  Log::getInstance()->remove(m_syslog);
  delete m_syslog;
  if (m_stop != nullptr) {
    Log::getInstance()->remove(m_stop);
    delete m_stop;
  }
}
