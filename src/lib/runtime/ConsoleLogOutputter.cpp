#include "runtime/ConsoleLogOutputter.h"

#include <cstdio>

void ConsoleLogOutputter::open(const QString & /*title*/) {}

void ConsoleLogOutputter::close() {}

bool ConsoleLogOutputter::write(LogLevel::Level level, const QString &message)
{
  const bool toError =
      level == LogLevel::Level::Fatal || level == LogLevel::Level::Error || level == LogLevel::Level::Warning;
  FILE *stream = toError ? stderr : stdout;
  QByteArray line = message.toLocal8Bit();
  line.append('\n');
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
  std::fflush(stream);
  std::fflush(stdout);
  return true;
}
