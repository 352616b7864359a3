#pragma once

#include "runtime/ILogOutputter.h"
#include "runtime/Log.h"
#include "support/ArchTestEnvironment.h"

#include <QString>
#include <QStringList>

#include <memory>

// The process's log, at the verbose level, with an outputter that keeps every
// line it receives, without its timestamp, for the test to read.
class LogCapture
{
public:
  LogCapture() : m_log(std::make_unique<Log>(true))
  {
    m_log->setFilter(LogLevel::Level::Verbose);
    m_log->insert(new Recorder(m_lines), true);
  }

  // The lines whose message (after the level name) contains the text.
  QStringList linesWith(const QString &text) const { return m_lines.filter(text); }
  bool contains(const QString &text) const { return !linesWith(text).isEmpty(); }
  const QStringList &lines() const { return m_lines; }

private:
  class Recorder : public ILogOutputter
  {
  public:
    explicit Recorder(QStringList &lines) : m_lines(lines) {}
    void open(const QString &) override {}
    void close() override {}
    bool write(LogLevel::Level, const QString &message) override
    {
      m_lines.append(message.section(QStringLiteral("] "), 1));
      return true;
    }

  private:
    QStringList &m_lines;
  };

  QStringList m_lines;
  std::unique_ptr<Log> m_log;
};
