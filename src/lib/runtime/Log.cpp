#include "runtime/Log.h"

#include "runtime/ConsoleLogOutputter.h"
#include "runtime/Lock.h"
#include "runtime/StringUtil.h"

#include <QDateTime>

#include <cstdarg>
#include <cstring>
#include <stdexcept>

namespace {

Log *s_instance = nullptr;

// When printf cannot format the arguments at all (an encoding error), the
// format itself is the text rather than a line lost.
QByteArray formatMessage(const char *format, va_list args)
{
  try {
    return QByteArray::fromStdString(brimlock::string::vsprintf(format, args));
  } catch (const std::invalid_argument &) {
    return QByteArray(format);
  }
}

QByteArray levelName(LogLevel::Level level)
{
  const int index = static_cast<int>(level);
  if (index < 0 || index >= LogLevel::m_levelOptions.size()) {
    return QByteArray();
  }
  return LogLevel::m_levelOptions.at(index).toLatin1();
}

} // namespace

Log::Log(bool makeSingleton)
{
  insert(new ConsoleLogOutputter);
  if (makeSingleton) {
    s_instance = this;
  }
}

Log::~Log()
{
  m_chain.clear();
  m_always.clear();
  m_owned.clear();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

Log *Log::getInstance()
{
  return s_instance;
}

void Log::insert(ILogOutputter *outputter, bool alwaysAtHead)
{
  Lock lock(&m_mutex);
  if (!m_owned.contains(outputter)) {
    m_owned.emplace(outputter, outputter);
  }
  (alwaysAtHead ? m_always : m_chain).push_front(outputter);
  outputter->open(QStringLiteral("Tolvane"));
}

void Log::remove(ILogOutputter *outputter)
{
  Lock lock(&m_mutex);
  // Back to the caller, who owned it before it was inserted.
  takeOut(outputter).release();
}

void Log::pop_front(bool alwaysAtHead)
{
  // Deleted once the lock is released.
  std::unique_ptr<ILogOutputter> popped;
  Lock lock(&m_mutex);
  const std::list<ILogOutputter *> &list = alwaysAtHead ? m_always : m_chain;
  if (!list.empty()) {
    popped = takeOut(list.front());
  }
}

std::unique_ptr<ILogOutputter> Log::takeOut(ILogOutputter *outputter)
{
  m_chain.remove(outputter);
  m_always.remove(outputter);
  auto node = m_owned.extract(outputter);
  return node.empty() ? nullptr : std::move(node.mapped());
}

bool Log::setFilter(const QString &name)
{
  if (name.isEmpty()) {
    return false;
  }
  LogLevel::Level level = LogLevel::Level::Info;
  for (qsizetype i = 0; i < LogLevel::m_levelOptions.size(); ++i) {
    if (LogLevel::m_levelOptions.at(i).compare(name, Qt::CaseInsensitive) == 0) {
      level = static_cast<LogLevel::Level>(i);
      break;
    }
  }
  setFilter(level);
  return true;
}

void Log::setFilter(LogLevel::Level level)
{
  m_filter.store(level, std::memory_order_relaxed);
}

LogLevel::Level Log::getFilter() const
{
  return m_filter.load(std::memory_order_relaxed);
}

void Log::print(const char *file, int line, const char *format, ...)
{
  if (std::strlen(format) < 3) {
    throw std::invalid_argument("invalid format string, too short");
  }
  if (format[0] != '%' || format[1] != 'z') {
    throw std::invalid_argument("invalid format string, missing priority");
  }
  const auto level = static_cast<LogLevel::Level>(format[2] - '0');
  if (level > getFilter()) {
    return;
  }

  va_list args;
  va_start(args, format);
  const QByteArray message = formatMessage(format + 3, args);
  va_end(args);

  if (level == LogLevel::Level::Print) {
    output(level, message);
    return;
  }
  const QByteArray timestamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toLatin1();
  QByteArray text = "[" + timestamp + "] " + levelName(level) + ": " + message;
  if (file != nullptr && file[0] != '\0') {
    text += "\n\t" + QByteArray(file) + ":" + QByteArray::number(line);
  }
  output(level, text);
}

void Log::output(LogLevel::Level level, const QByteArray &text)
{
  const QString message = QString::fromUtf8(text);
  Lock lock(&m_mutex);
  for (ILogOutputter *outputter : m_always) {
    outputter->write(level, message);
  }
  for (ILogOutputter *outputter : m_chain) {
    if (!outputter->write(level, message)) {
      break;
    }
  }
}
