// The control channel's stream apart from its sockets: lines come out whole and in order however
// the bytes arrive, and only the unfinished line waits.

#include "gui/audio/peers/ControlLines.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

namespace line = brimlock::audio::controlline;

TEST(ControlLines, LinesComeOutWholeAndInOrderHoweverTheBytesArrive)
{
  // An empty line, a long one and an unfinished rest; the long line's line feed comes after
  // many pieces without one.
  const QByteArray stream = "{\"a\":1}\n\n" + QByteArray(300, 'x') + "\n{\"b\":2}\nrest";
  const std::vector<QByteArray> expected{"{\"a\":1}", "", QByteArray(300, 'x'), "{\"b\":2}"};
  for (const qsizetype piece : {1, 2, 7, 64, 1000}) {
    line::LineBuffer buffer;
    std::vector<QByteArray> lines;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
      buffer.append(stream.mid(at, piece));
      while (const std::optional<QByteArray> taken = buffer.takeLine()) {
        lines.push_back(*taken);
      }
      EXPECT_LE(buffer.size(), 300) << "pieces of " << piece;
    }
    EXPECT_EQ(lines, expected) << "pieces of " << piece;
    EXPECT_EQ(buffer.size(), 4) << "pieces of " << piece;
  }
}

} // namespace
