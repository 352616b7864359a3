#include "gui/base/LogRepeats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using brimlock::gui::LogRepeats;

struct Case
{
  const char *name;
  std::vector<const char *> lines;
  // What a view that follows the outcomes shows at the end.
  std::vector<const char *> shown;
};

// Follows the outcomes as the log views do.
std::vector<QString> show(const std::vector<const char *> &lines)
{
  LogRepeats repeats;
  std::vector<QString> shown;
  for (const char *line : lines) {
    const LogRepeats::Outcome outcome = repeats.add(QString::fromUtf8(line));
    if (outcome.repeat) {
      shown.erase(shown.end() - 1 - outcome.fromEnd);
    }
    shown.push_back(outcome.text);
  }
  return shown;
}

TEST(LogRepeatsTest, ARepeatedLineShowsOnceAsTheNewestWithItsTimeAndCount)
{
  const std::vector<Case> cases = {
      {"distinct lines stay", {"[1] INFO: a", "[2] INFO: b"}, {"[1] INFO: a", "[2] INFO: b"}},
      {"the time stamp does not count",
       {"[1] INFO: a", "[2] INFO: a", "[3] INFO: a"},
       {"[3] INFO: a (\u00d73)"}},
      {"the level word does", {"[1] INFO: a", "[2] WARNING: a"}, {"[1] INFO: a", "[2] WARNING: a"}},
      {"a cycle of lines keeps its order",
       {"[1] A", "[1] B", "[1] C", "[2] A", "[2] B", "[2] C"},
       {"[2] A (\u00d72)", "[2] B (\u00d72)", "[2] C (\u00d72)"}},
      {"a repeated line moves after the lines that came since, keeping their time order",
       {"[1] A", "[2] B", "[3] A", "[4] C", "[5] B"},
       {"[3] A (\u00d72)", "[4] C", "[5] B (\u00d72)"}},
      {"lines without a time stamp compare whole",
       {"plain", "plain", "plain text"},
       {"plain (\u00d72)", "plain text"}},
      {"a line with its source location",
       {"[1] WARNING: w\n\tfile.cpp:3", "[2] WARNING: w\n\tfile.cpp:3"},
       {"[2] WARNING: w\n\tfile.cpp:3 (\u00d72)"}},
      {"a line gone out of the window is new again",
       {"[0] x", "[1] 1", "[1] 2", "[1] 3", "[1] 4", "[1] 5", "[1] 6", "[1] 7", "[1] 8", "[2] x"},
       {"[0] x", "[1] 1", "[1] 2", "[1] 3", "[1] 4", "[1] 5", "[1] 6", "[1] 7", "[1] 8", "[2] x"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QString> expected;
    for (const char *line : c.shown) {
      expected.push_back(QString::fromUtf8(line));
    }
    EXPECT_EQ(show(c.lines), expected);
  }
}

// A flood of one repeated line keeps what the folding holds bounded: the window's lines only.
TEST(LogRepeatsTest, AFloodCountsOnOneLine)
{
  LogRepeats repeats;
  for (int i = 0; i < 100000; ++i) {
    const LogRepeats::Outcome outcome = repeats.add(QStringLiteral("[%1] ERROR: refused").arg(i));
    ASSERT_EQ(outcome.repeat, i > 0);
    ASSERT_EQ(outcome.fromEnd, 0);
  }
  EXPECT_EQ(repeats.add(QStringLiteral("[x] ERROR: refused")).text,
            QStringLiteral("[x] ERROR: refused (\u00d7100001)"));
}

} // namespace
