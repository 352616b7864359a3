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

} // namespace
