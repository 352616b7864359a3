#include "platform/macos/OSXClipboard.h"

#include "BitmapFixtures.h"
#include "lib/computer/LogCapture.h"
#include "protocol/Clipboard.h"
#include "runtime/Unicode.h"
#include "standin/SimulatorReset.h"

#include <gtest/gtest.h>

namespace {

using brimlock::standin::SimulatedComputer;
using Flavours = std::vector<std::pair<std::string, std::string>>;

class OSXClipboardTest : public ::testing::Test
{
protected:
  // Writes the clipboard as the back end does: copy from a clipboard that came from the peer.
  void write(const std::vector<std::pair<IClipboard::Format, std::string>> &formats)
  {
    Clipboard source;
    source.open(1);
    source.empty();
    for (const auto &[format, data] : formats) {
      source.add(format, data);
    }
    source.close();
    ASSERT_TRUE(IClipboard::copy(&m_clipboard, &source));
  }

  std::string read(IClipboard::Format format)
  {
    EXPECT_TRUE(m_clipboard.open(2));
    std::string data = m_clipboard.get(format);
    m_clipboard.close();
    return data;
  }

  SimulatedComputer &m_mac = SimulatedComputer::instance();
  LogCapture m_log;
  OSXClipboard m_clipboard;
};

TEST_F(OSXClipboardTest, TextBecomesThreeFlavoursOnOneItem)
{
  write({{IClipboard::kText, "caf\xC3\xA9\nline"}});
  EXPECT_EQ(m_mac.pasteboardFlavours(),
            (Flavours{{"public.utf8-plain-text", "caf\xC3\xA9\rline"},
                      {"public.utf16-plain-text", Unicode::UTF8ToUTF16("caf\xC3\xA9\rline")},
                      {"public.plain-text", "caf\x8E\rline"}}));
  EXPECT_EQ(read(IClipboard::kText), "caf\xC3\xA9\nline");
  EXPECT_TRUE(m_clipboard.has(IClipboard::kText));
  EXPECT_FALSE(m_clipboard.has(IClipboard::kHTML));
  EXPECT_FALSE(m_clipboard.has(IClipboard::kBitmap));
}

TEST_F(OSXClipboardTest, EveryFormatRoundTrips)
{
  const std::string bitmap = bitmaps::dib(8, 0, 0, 1024 + 4);
  write(
      {{IClipboard::kText, "text"}, {IClipboard::kHTML, "<p>\xC3\xBC</p>\n"}, {IClipboard::kBitmap, bitmap}});
  EXPECT_EQ(read(IClipboard::kText), "text");
  EXPECT_EQ(read(IClipboard::kHTML), "<p>\xC3\xBC</p>\n");
  EXPECT_EQ(read(IClipboard::kBitmap), bitmap);
  const Flavours flavours = m_mac.pasteboardFlavours();
  ASSERT_EQ(flavours.size(), 5u);
  EXPECT_EQ(flavours[4].first, "com.microsoft.bmp");
  EXPECT_EQ(bitmaps::read32(flavours[4].second, 10), 1078u);
}

TEST_F(OSXClipboardTest, ATruncatedBitmapIsNotPut)
{
  write({{IClipboard::kBitmap, bitmaps::dib(8, 0, 0, 100)}});
  EXPECT_EQ(m_mac.pasteboardFlavours(), (Flavours{{"com.microsoft.bmp", ""}}));
  EXPECT_EQ(read(IClipboard::kBitmap), "");
  EXPECT_TRUE(m_log.contains("rejecting clipboard dib"));
}

TEST_F(OSXClipboardTest, AWriteByAnotherProgramIsNoticedThroughTheChangeCount)
{
  write({{IClipboard::kText, "mine"}});
  EXPECT_FALSE(m_clipboard.synchronize());
  m_mac.writePasteboardAsOtherProgram({{"public.utf8-plain-text", "theirs\r\n"}});
  EXPECT_EQ(read(IClipboard::kText), "mine"); // not seen before synchronising
  EXPECT_TRUE(m_clipboard.synchronize());
  EXPECT_FALSE(m_clipboard.synchronize());
  EXPECT_EQ(read(IClipboard::kText), "theirs\n");
}

TEST_F(OSXClipboardTest, TextFlavoursAreTriedInOrder)
{
  m_mac.writePasteboardAsOtherProgram(
      {{"public.plain-text", "plain"},
       {"public.utf16-plain-text", Unicode::UTF8ToUTF16("wide\r\n\xC3\xA9")}});
  m_clipboard.synchronize();
  EXPECT_EQ(read(IClipboard::kText), "wide\n\xC3\xA9");

  m_mac.writePasteboardAsOtherProgram({{"public.plain-text", "plain \x8E"}});
  m_clipboard.synchronize();
  EXPECT_EQ(read(IClipboard::kText), "plain \xC3\xA9");
}

TEST_F(OSXClipboardTest, AnEmptyPasteboardHasNothing)
{
  m_mac.writePasteboardAsOtherProgram({});
  m_clipboard.synchronize();
  for (IClipboard::Format format : {IClipboard::kText, IClipboard::kHTML, IClipboard::kBitmap}) {
    EXPECT_FALSE(m_clipboard.has(format));
    EXPECT_EQ(read(format), "");
  }
  EXPECT_TRUE(m_log.contains("unable to find converter for data"));
}

TEST_F(OSXClipboardTest, AddingWithoutOwnershipChangesNothing)
{
  m_mac.writePasteboardAsOtherProgram({{"public.utf8-plain-text", "theirs"}});
  m_clipboard.add(IClipboard::kText, "mine");
  EXPECT_EQ(m_mac.pasteboardFlavours(), (Flavours{{"public.utf8-plain-text", "theirs"}}));
}

TEST_F(OSXClipboardTest, OpenKeepsTheTime)
{
  EXPECT_TRUE(m_clipboard.open(1234));
  m_clipboard.close();
  EXPECT_EQ(m_clipboard.getTime(), 1234u);
}

TEST(OSXClipboardWithoutPasteboardTest, ReadsAsEmptyAndRefusesWrites)
{
  LogCapture log;
  auto &mac = SimulatedComputer::instance();
  mac.writePasteboardAsOtherProgram({{"public.utf8-plain-text", "theirs"}});
  mac.setPasteboardCreateResult(-4960);
  OSXClipboard clipboard;
  EXPECT_TRUE(log.contains("failed to create clipboard reference: error -4960"));
  EXPECT_TRUE(log.contains("unable to connect to pasteboard, clipboard sharing disabled"));
  EXPECT_FALSE(clipboard.open(1));
  EXPECT_FALSE(clipboard.empty());
  clipboard.add(IClipboard::kText, "mine");
  EXPECT_FALSE(clipboard.has(IClipboard::kText));
  EXPECT_EQ(clipboard.get(IClipboard::kText), "");
  EXPECT_FALSE(clipboard.synchronize());
  EXPECT_EQ(mac.pasteboardFlavours(), (Flavours{{"public.utf8-plain-text", "theirs"}}));
}

} // namespace
