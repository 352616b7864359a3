#include "protocol/KeyboardLayoutManager.h"
#include "protocol/PeerText.h"

#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using brimlock::KeyboardLayoutManager;
using Codes = std::vector<std::string>;

TEST(KeyboardLayoutManagerTest, RemoteTextIsCutIntoTwoLetterCodesAndAnOddLengthKeepsThePreviousList)
{
  KeyboardLayoutManager manager({"en"});
  manager.setRemoteLayouts("enfrde");
  EXPECT_EQ(manager.getRemoteLayouts(), (Codes{"en", "fr", "de"}));
  manager.setRemoteLayouts("abc");
  EXPECT_EQ(manager.getRemoteLayouts(), (Codes{"en", "fr", "de"}));
  manager.setRemoteLayouts("");
  EXPECT_TRUE(manager.getRemoteLayouts().empty());
  EXPECT_EQ(manager.getMissedLayouts(), "");
}

TEST(KeyboardLayoutManagerTest, MissingLayoutsAreTheRemoteOnesAbsentLocallyInRemoteOrder)
{
  KeyboardLayoutManager manager({"en", "de"});
  manager.setRemoteLayouts("enfrdejaja");
  EXPECT_EQ(manager.getMissedLayouts(), "fr, ja, ja");
  EXPECT_TRUE(manager.isLayoutInstalled("de"));
  EXPECT_FALSE(manager.isLayoutInstalled("fr"));
  EXPECT_FALSE(manager.isLayoutInstalled("EN")) << "codes differing in case are different languages";
}

TEST(KeyboardLayoutManagerTest, AnEmptyLocalListCountsEveryLanguageAsInstalled)
{
  KeyboardLayoutManager manager({});
  manager.setRemoteLayouts("frja");
  EXPECT_TRUE(manager.isLayoutInstalled("fr"));
  EXPECT_TRUE(manager.isLayoutInstalled("zz"));
  EXPECT_EQ(manager.getMissedLayouts(), "");
  EXPECT_EQ(manager.getSerializedLocalLayouts(), "");
}

TEST(KeyboardLayoutManagerTest, LocalLayoutsAreSerializedWithoutSeparator)
{
  EXPECT_EQ(KeyboardLayoutManager({"en", "fr"}).getSerializedLocalLayouts(), "enfr");
}

TEST(PeerTextTest, ControlBytesAndBackslashesAreEscapedAndTheRestKept)
{
  EXPECT_EQ(brimlock::printablePeerText("a\nb\r\x1b\x7f\\c"), "a\\x0ab\\x0d\\x1b\\x7f\\x5cc");
  EXPECT_EQ(brimlock::printablePeerText("Mac-mini_2 \xc3\xa9"), "Mac-mini_2 \xc3\xa9");
  EXPECT_EQ(brimlock::printablePeerText(std::string("a\0b", 3)), "a\\x00b");
  // The GUI's notification marker never survives, wherever it stands.
  EXPECT_EQ(brimlock::printablePeerText("OSX Notification: T|B, OSX Notification: again"),
            "OSX Notification\\x3a T|B, OSX Notification\\x3a again");
}

// A character that would reorder the rest of a line where it is shown, or a C1 control, is
// escaped byte by byte; its neighbours in UTF-8 (and a lone lead byte at the end) are kept.
TEST(PeerTextTest, DirectionAndC1CharactersAreEscaped)
{
  const struct
  {
    std::string in;
    std::string out;
  } cases[] = {
      {"evil\xe2\x80\xaegpj.exe", "evil\\xe2\\x80\\xaegpj.exe"},        // U+202E
      {"\xe2\x80\xaa\xe2\x80\xacx", "\\xe2\\x80\\xaa\\xe2\\x80\\xacx"}, // U+202A, U+202C
      {"a\xe2\x81\xa6"
       "b\xe2\x81\xa9",
       "a\\xe2\\x81\\xa6b\\xe2\\x81\\xa9"},                                         // isolates
      {"\xe2\x80\x8f\xd8\x9c", "\\xe2\\x80\\x8f\\xd8\\x9c"},                        // RLM, ALM
      {"x\xc2\x85y", "x\\xc2\\x85y"},                                               // NEL (C1)
      {"\xe2\x80\x94 \xe2\x81\xb0 \xc2\xa9", "\xe2\x80\x94 \xe2\x81\xb0 \xc2\xa9"}, // dash, superscript, (c)
      {"end\xe2\x80", "end\xe2\x80"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(brimlock::printablePeerText(c.in), c.out) << c.in;
  }
}

} // namespace
