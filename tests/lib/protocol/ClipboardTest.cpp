#include "protocol/Clipboard.h"

#include "WireBytes.h"
#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

using wire::hex;
using wire::toHex;

namespace {

void fill(Clipboard &clipboard, IClipboard::Time time, const std::string &text, const std::string &bitmap)
{
  clipboard.open(time);
  clipboard.empty();
  clipboard.add(IClipboard::kText, text);
  clipboard.add(IClipboard::kBitmap, bitmap);
  clipboard.close();
}

const std::string kTextAndBitmap =
    hex("00000002") + hex("00000000 00000002") + "hi" + hex("00000002 00000003") + hex("010203");

TEST(Clipboard, NewClipboardIsClosedEmptyAndMarshalsToFourZeroBytes)
{
  Clipboard clipboard;
  EXPECT_EQ(clipboard.getTime(), 0u);
  EXPECT_FALSE(clipboard.has(IClipboard::kText)) << "closed";
  clipboard.open(0);
  for (auto format : {IClipboard::kText, IClipboard::kHTML, IClipboard::kBitmap}) {
    EXPECT_FALSE(clipboard.has(format));
  }
  clipboard.close();
  EXPECT_EQ(toHex(clipboard.marshall()), "00000000");
}

TEST(Clipboard, MarshalsPresentFormatsInOrder)
{
  Clipboard clipboard;
  fill(clipboard, 9, "hi", hex("010203"));
  EXPECT_EQ(clipboard.marshall().size(), 25u);
  EXPECT_EQ(toHex(clipboard.marshall()), toHex(kTextAndBitmap));
}

TEST(Clipboard, UnmarshallLoadsFormatsAndTime)
{
  Clipboard clipboard;
  clipboard.unmarshall(kTextAndBitmap, 42);
  EXPECT_EQ(clipboard.getTime(), 42u);
  clipboard.open(0);
  EXPECT_TRUE(clipboard.has(IClipboard::kText));
  EXPECT_FALSE(clipboard.has(IClipboard::kHTML));
  EXPECT_TRUE(clipboard.has(IClipboard::kBitmap));
  EXPECT_EQ(clipboard.get(IClipboard::kText), "hi");
  EXPECT_EQ(clipboard.get(IClipboard::kBitmap), hex("010203"));
  clipboard.close();
}

struct DamagedCase
{
  const char *what;
  std::string data;
  std::string text; // what survives of the text format ("-" when absent)
  std::string html;
};

TEST(Clipboard, DamagedFormsLoadAsFarAsTheyAreWellFormed)
{
  const std::string text = hex("00000000 00000002") + "hi";
  const std::string html = hex("00000001 00000001") + "<";
  const DamagedCase cases[] = {
      {"truncated header", hex("000000"), "-", "-"},
      {"truncated entry header", hex("00000002") + text + hex("00000001 0000"), "hi", "-"},
      {"size past the end", hex("00000002") + text + hex("00000001 00000010") + "<b>", "hi", "-"},
      {"huge size", hex("00000001 00000000 ffffffff") + "x", "-", "-"},
      {"unknown format skipped", hex("00000003") + text + hex("00000007 00000001") + "?" + html, "hi", "<"},
      {"count larger than entries", hex("ffffffff") + html, "-", "<"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Clipboard clipboard;
    fill(clipboard, 1, "stale", "stale");
    clipboard.unmarshall(c.data, 3);
    EXPECT_EQ(clipboard.getTime(), 3u) << "emptied and owned even when damaged";
    clipboard.open(0);
    EXPECT_EQ(clipboard.has(IClipboard::kText) ? clipboard.get(IClipboard::kText) : "-", c.text);
    EXPECT_EQ(clipboard.has(IClipboard::kHTML) ? clipboard.get(IClipboard::kHTML) : "-", c.html);
    EXPECT_FALSE(clipboard.has(IClipboard::kBitmap));
    clipboard.close();
  }
}

TEST(Clipboard, AccessWhileClosedChangesNothing)
{
  Clipboard clipboard;
  fill(clipboard, 1, "keep", "");
  clipboard.add(IClipboard::kText, "lost");
  EXPECT_FALSE(clipboard.empty());
  EXPECT_EQ(clipboard.get(IClipboard::kText), "");
  clipboard.open(0);
  EXPECT_EQ(clipboard.get(IClipboard::kText), "keep");
  clipboard.close();
}

TEST(Clipboard, SecondOpenKeepsTheFirstTime)
{
  Clipboard clipboard;
  EXPECT_TRUE(clipboard.open(5));
  EXPECT_TRUE(clipboard.open(7));
  clipboard.empty();
  clipboard.close();
  clipboard.close();
  EXPECT_EQ(clipboard.getTime(), 5u);
}

TEST(Clipboard, MarshallingOrCopyingLeavesTheCallersOpenClipboardOpen)
{
  Clipboard source;
  fill(source, 1, "text", "bits");
  Clipboard target;

  source.open(1);
  source.marshall();
  EXPECT_TRUE(source.has(IClipboard::kText)) << "still open after marshall";
  EXPECT_TRUE(IClipboard::copy(&target, &source));
  EXPECT_EQ(source.get(IClipboard::kBitmap), "bits") << "still open after copy";
  source.close();
  EXPECT_FALSE(source.has(IClipboard::kText)) << "closed by the matching close";

  target.open(0);
  EXPECT_EQ(target.get(IClipboard::kText), "text");
  target.close();
}

TEST(Clipboard, CopyTakesTheSourcesTimeOrTheGivenOne)
{
  Clipboard source;
  fill(source, 11, "t", "");
  Clipboard target;
  EXPECT_TRUE(IClipboard::copy(&target, &source));
  EXPECT_EQ(target.getTime(), 11u);
  EXPECT_TRUE(IClipboard::copy(&target, &source, 99));
  EXPECT_EQ(target.getTime(), 99u);
}

} // namespace
