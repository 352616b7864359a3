#pragma once

#include "runtime/ILogOutputter.h"
#include "runtime/Log.h"

#include <QString>
#include <QStringList>

#include <mutex>

// Keeps every line that the process's log writes while it exists, for tests that check what was
// logged; the log's filter is restored when it goes.
class LogCapture : public ILogOutputter
{
public:
  LogCapture() : m_filter(Log::getInstance()->getFilter()) { Log::getInstance()->insert(this, true); }
  ~LogCapture() override
  {
    Log::getInstance()->remove(this);
    Log::getInstance()->setFilter(m_filter);
  }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  static void setFilter(LogLevel::Level level) { Log::getInstance()->setFilter(level); }

  void open(const QString &) override {}
  void close() override {}
  bool write(LogLevel::Level, const QString &message) override
  {
    std::lock_guard lock(m_mutex);
    m_lines.append(message);
    return true;
  }

  // How many lines end with the text (a line is "[time] LEVEL: message").
  int count(const QString &text) const
  {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const QString &line : m_lines) {
      n += line.endsWith(text) ? 1 : 0;
    }
    return n;
  }
  bool has(const QString &text) const { return count(text) > 0; }

  // Lines containing the text.
  QStringList matching(const QString &text) const
  {
    std::lock_guard lock(m_mutex);
    return m_lines.filter(text);
  }

  void clear()
  {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
  }

private:
  LogLevel::Level m_filter;
  mutable std::mutex m_mutex;
  QStringList m_lines;
};
