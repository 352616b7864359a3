#include "runtime/SystemLogOutputter.h"

#include "runtime/Arch.h"

void SystemLogOutputter::open(const QString &title)
{
  Arch::getInstance()->openLog(title);
}

void SystemLogOutputter::close()
{
  Arch::getInstance()->closeLog();
}

bool SystemLogOutputter::write(LogLevel::Level level, const QString &message)
{
  Arch::getInstance()->writeLog(level, message);
  return true;
}
