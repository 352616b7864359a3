#pragma once

#include "runtime/ILogOutputter.h"
#include "runtime/Log.h"

#include <QString>
#include <QStringList>

#include <mutex>

// Keeps every line the log writes, for tests that check what was logged. Insert it with
// LogCapture::install; the log owns and deletes it.
class LogCapture : public ILogOutputter
{
public:
  static LogCapture *install(Log &log)
  {
    auto *capture = new LogCapture;
    log.insert(capture, true);
    return capture;
  }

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
  mutable std::mutex m_mutex;
  QStringList m_lines;
};
