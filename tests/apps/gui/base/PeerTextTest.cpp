#include "gui/base/PeerText.h"

#include <gtest/gtest.h>

namespace {

using brimlock::gui::plainLogText;
using brimlock::gui::plainPeerText;

TEST(PeerTextTest, ControlAndDirectionCharactersAreRemoved)
{
  const struct
  {
    QString in;
    QString out;
  } cases[] = {
      {"Desk", "Desk"},
      {QString::fromUtf8("Büro-Mac 2"), QString::fromUtf8("Büro-Mac 2")},
      {"a\nb\rc\td\x1b[31m", "abcd[31m"},
      {QString("x") + QChar(0x7f) + QChar(0x85) + "y", "xy"},
      {QString("evil") + QChar(0x202e) + "gpj.exe" + QChar(0x202c), "evilgpj.exe"},
      {QString(QChar(0x2066)) + "a" + QChar(0x2069) + QChar(0x200f) + QChar(0x061c) + "b", "ab"},
      {"<b>bold</b>", "<b>bold</b>"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(plainPeerText(c.in), c.out) << c.in.toStdString();
  }
}

// A log line keeps its own layout (the tab and line feed before a source location) and loses
// what a peer's name could use to reorder or break it.
TEST(PeerTextTest, LogLinesKeepTabsAndLineFeedsOnly)
{
  const struct
  {
    QString in;
    QString out;
  } cases[] = {
      {"[t] WARNING: client \"a\" is dead\n\tServer.cpp:12",
       "[t] WARNING: client \"a\" is dead\n\tServer.cpp:12"},
      {QString("[t] WARNING: protocol error from client \"") + QChar(0x202e) + "pot\" (code 3)",
       "[t] WARNING: protocol error from client \"pot\" (code 3)"},
      {QString("a\rb") + QChar(0x1b) + QChar(0x9b) + QChar(0x2067) + "c", "abc"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(plainLogText(c.in), c.out) << c.in.toStdString();
  }
}

} // namespace
