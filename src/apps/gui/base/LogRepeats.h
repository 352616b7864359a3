#pragma once

#include <QString>

#include <deque>

namespace brimlock::gui {

// Folds repeated log lines: a line whose text, apart from its leading time stamp ("[...] "),
// equals one of the last few lines shown is not shown twice; that line leaves its place and is
// shown as the newest, with the newer time stamp and the number of times it came, so that the
// lines shown stay in the order of their time stamps. A client that is
// refused and retries every second writes the same few lines over and over, and would
// otherwise push everything else out of a bounded log view within a minute. Keeps only the
// last kWindow distinct lines, so its memory is bounded.
class LogRepeats
{
public:
  static constexpr int kWindow = 8;

  struct Outcome
  {
    // False: show the line as a new one. True: remove the shown line `fromEnd` places before
    // the newest (0 is the newest) and show `text` as the newest.
    bool repeat = false;
    int fromEnd = 0;
    QString text;
  };

  Outcome add(const QString &line);
  void clear() { m_recent.clear(); }

  // The line with its count: "<line> (×3)".
  static QString withCount(const QString &line, int count);
  // The line without its leading time stamp.
  static QString withoutTimeStamp(const QString &line);

private:
  struct Entry
  {
    QString text;
    int count = 1;
  };
  // The newest last.
  std::deque<Entry> m_recent;
};

} // namespace brimlock::gui
