#pragma once

#include "runtime/Mutex.h"
#include "settings/LogLevel.h"

#include <QString>

#include <atomic>
#include <list>
#include <map>
#include <memory>

class ILogOutputter;

// The core program's log. A call passes a printf-style format that starts with
// "%z" and a level character: "0" (Fatal) to "5" (Verbose), or "/" for a line
// written unchanged (Print). Lines above the filter level are dropped before
// any formatting; the others become "[<local time, ISO 8601 with ms>] LEVEL:
// message" and go first to every outputter of the always list, then along the
// chain until an outputter's write returns false.
//
// print may be called from any thread. The filter is read without a lock, so
// a dropped line costs no lock (the hot paths of every thread log at verbose
// levels); the log's mutex is held while the outputters write, so lines never
// interleave; it is the last lock any thread takes. The log owns its outputters.
class Log
{
public:
  // Starts with the filter Info and a console outputter in the chain; with
  // makeSingleton this log becomes the process's instance.
  explicit Log(bool makeSingleton = true);
  Log(const Log &) = delete;
  Log &operator=(const Log &) = delete;
  ~Log();

  static Log *getInstance();

  // Puts the outputter at the front of the always list or of the chain, so it
  // receives lines before those inserted earlier, and opens it. The log owns
  // it from then on (once, however often it is inserted) and deletes it with
  // itself.
  void insert(ILogOutputter *outputter, bool alwaysAtHead = false);
  // Takes every occurrence out of both lists and hands the outputter back to
  // the caller, undeleted.
  void remove(ILogOutputter *outputter);
  // Deletes the first outputter of the chosen list, and takes it out of both.
  void pop_front(bool alwaysAtHead = false);

  // Sets the filter from a level option name ("debug", any case); a name that
  // is no level gives Info. An empty name returns false and changes nothing.
  bool setFilter(const QString &name);
  void setFilter(LogLevel::Level level);
  LogLevel::Level getFilter() const;

  // file may be null; when it is not empty, "\n\t<file>:<line>" follows the
  // message. Throws std::invalid_argument for a format without the "%z" level
  // prefix.
  void print(const char *file, int line, const char *format, ...);

private:
  void output(LogLevel::Level level, const QByteArray &text);
  // Takes every occurrence out of both lists and returns the owner of the outputter.
  std::unique_ptr<ILogOutputter> takeOut(ILogOutputter *outputter);

  mutable Mutex m_mutex;
  std::list<ILogOutputter *> m_chain;
  std::list<ILogOutputter *> m_always;
  // Every outputter in either list, once.
  std::map<ILogOutputter *, std::unique_ptr<ILogOutputter>> m_owned;
  std::atomic<LogLevel::Level> m_filter = LogLevel::Level::Info;
};

namespace brimlock {

// Writes one line to the process's log (a format "%z<level digit>..." as Log::print takes it);
// nothing where no log has been made (a tool, or a test that makes none). The one way the
// libraries and the programs log.
template <typename... Args> void log(const char *format, Args... args)
{
  if (Log *instance = Log::getInstance()) {
    instance->print(nullptr, 0, format, args...);
  }
}

} // namespace brimlock
