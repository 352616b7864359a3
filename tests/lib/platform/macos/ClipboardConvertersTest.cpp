#include "platform/macos/OSXClipboardBMPConverter.h"
#include "platform/macos/OSXClipboardHTMLConverter.h"
#include "platform/macos/OSXClipboardTextConverter.h"
#include "platform/macos/OSXClipboardUTF16Converter.h"
#include "platform/macos/OSXClipboardUTF8Converter.h"

#include "BitmapFixtures.h"
#include "runtime/Unicode.h"

#include <gtest/gtest.h>

namespace {

struct LineEnds
{
  const char *name;
  std::string pasteboard;
  std::string text;
};

void PrintTo(const LineEnds &c, std::ostream *out)
{
  *out << c.name;
}

class LineEndsFromThePasteboard : public ::testing::TestWithParam<LineEnds>
{
};

TEST_P(LineEndsFromThePasteboard, BecomeOneLineFeedEach)
{
  EXPECT_EQ(OSXClipboardAnyTextConverter::convertLinefeedToUnix(GetParam().pasteboard), GetParam().text);
  EXPECT_EQ(OSXClipboardUTF8Converter().toIClipboard(GetParam().pasteboard), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, LineEndsFromThePasteboard,
                         ::testing::Values(LineEnds{"CarriageReturn", "a\rb", "a\nb"},
                                           LineEnds{"CrLf", "a\r\nb\r\n", "a\nb\n"},
                                           LineEnds{"LineFeed", "a\nb", "a\nb"},
                                           LineEnds{"CrCrLf", "a\r\r\nb", "a\n\nb"},
                                           LineEnds{"LfCr", "a\n\rb", "a\n\nb"},
                                           LineEnds{"TrailingCr", "\r", "\n"}, LineEnds{"Empty", "", ""}),
                         [](const ::testing::TestParamInfo<LineEnds> &info) { return info.param.name; });

TEST(TextConvertersTest, LineFeedsBecomeCarriageReturnsOnThePasteboard)
{
  EXPECT_EQ(OSXClipboardAnyTextConverter::convertLinefeedToMacOS("one\ntwo\n"), "one\rtwo\r");
  EXPECT_EQ(OSXClipboardUTF8Converter().fromIClipboard("one\ntwo"), "one\rtwo");
  EXPECT_EQ(OSXClipboardHTMLConverter().fromIClipboard("<p>\n</p>"), "<p>\r</p>");
}

TEST(TextConvertersTest, UTF16RoundTrip)
{
  const OSXClipboardUTF16Converter converter;
  const std::string text = "grüße €\n𝄞";
  const std::string pasteboard = converter.fromIClipboard(text);
  EXPECT_EQ(pasteboard, Unicode::UTF8ToUTF16("grüße €\r𝄞"));
  EXPECT_EQ(converter.toIClipboard(pasteboard), text);
}

TEST(TextConvertersTest, PlainTextIsInTheSystemEncodingAndStopsAtWhatItCannotHold)
{
  const OSXClipboardTextConverter converter;
  EXPECT_EQ(converter.fromIClipboard("caf\xC3\xA9 \xE2\x82\xAC"), "caf\x8E \xDB"); // Mac OS Roman
  EXPECT_EQ(converter.fromIClipboard("a\xE2\x86\x92z"), "a");                      // an arrow ends it
  EXPECT_EQ(converter.toIClipboard("caf\x8E\r"), "caf\xC3\xA9\n");
  EXPECT_EQ(converter.toIClipboard(std::string("ab\0cd", 5)), "ab");
}

TEST(TextConvertersTest, HTMLThatIsNotUTF8IsTakenAsTheSystemEncoding)
{
  const OSXClipboardHTMLConverter converter;
  EXPECT_EQ(converter.getFormat(), IClipboard::kHTML);
  EXPECT_EQ(converter.toIClipboard("<b>caf\xC3\xA9</b>"), "<b>caf\xC3\xA9</b>");
  EXPECT_EQ(converter.toIClipboard("<b>caf\x8E</b>"), "<b>caf\xC3\xA9</b>");
}

struct OffsetCase
{
  const char *name;
  std::string bitmap;
  std::uint64_t offset;
};

void PrintTo(const OffsetCase &c, std::ostream *out)
{
  *out << c.name;
}

class DibPixelOffset : public ::testing::TestWithParam<OffsetCase>
{
};

TEST_P(DibPixelOffset, FollowsHeaderMasksAndPalette)
{
  const std::string &bitmap = GetParam().bitmap;
  EXPECT_EQ(OSXClipboardBMPConverter::dibPixelOffset(reinterpret_cast<const std::uint8_t *>(bitmap.data()),
                                                     bitmap.size()),
            GetParam().offset);
}

std::string coreHeader()
{
  std::string bitmap(20, '\0');
  bitmaps::put32(bitmap, 0, 12);
  return bitmap;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DibPixelOffset,
    ::testing::Values(OffsetCase{"FullPalette", bitmaps::dib(8, 0, 0, 1024), 1064},
                      OffsetCase{"ColoursUsed", bitmaps::dib(4, 0, 3, 12), 52},
                      OffsetCase{"BitFields", bitmaps::dib(32, 3, 0, 12), 52},
                      OffsetCase{"AlphaBitFields", bitmaps::dib(32, 6, 0, 16), 56},
                      OffsetCase{"TrueColour", bitmaps::dib(24, 0, 0, 12), 40},
                      OffsetCase{"CoreHeader", coreHeader(), 12},
                      OffsetCase{"TooShort", std::string(15, '\0'), 0},
                      OffsetCase{"HeaderLargerThanData", bitmaps::dib(24, 0, 0, 0).substr(0, 39), 0},
                      // 4 x 0x40000001 wraps to 4 in 32 bits; the palette is bounded by the bit depth.
                      OffsetCase{"ColoursUsedOverflow", bitmaps::dib(8, 0, 0x40000001, 1024), 1064},
                      OffsetCase{"ColoursUsedAboveBitDepth", bitmaps::dib(1, 0, 300, 8), 48}),
    [](const ::testing::TestParamInfo<OffsetCase> &info) { return info.param.name; });

TEST(BitmapConverterTest, WrapsAPaletteBitmapWithItsPixelOffset)
{
  const OSXClipboardBMPConverter converter;
  const std::string bitmap = bitmaps::dib(8, 0, 0, 1024 + 4);
  const std::string file = converter.fromIClipboard(bitmap);
  ASSERT_EQ(file.size(), bitmap.size() + 14);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(bitmaps::read32(file, 2), bitmap.size() + 14);
  EXPECT_EQ(bitmaps::read32(file, 6), 0u);
  EXPECT_EQ(bitmaps::read32(file, 10), 1078u);
  EXPECT_EQ(file.substr(14), bitmap);
  EXPECT_EQ(converter.toIClipboard(file), bitmap);
}

TEST(BitmapConverterTest, WrapOffsets)
{
  const OSXClipboardBMPConverter converter;
  EXPECT_EQ(bitmaps::read32(converter.fromIClipboard(bitmaps::dib(32, 3, 0, 16)), 10), 66u);
  EXPECT_EQ(bitmaps::read32(converter.fromIClipboard(std::string(10, '\x01')), 10), 54u);
  EXPECT_EQ(converter.fromIClipboard("abc"), "");
}

TEST(BitmapConverterTest, RefusesABitmapWhosePaletteDoesNotFit)
{
  const OSXClipboardBMPConverter converter;
  const std::string truncated = bitmaps::dib(8, 0, 0, 1000);
  EXPECT_EQ(converter.fromIClipboard(truncated), "");
  EXPECT_EQ(converter.toIClipboard(bitmaps::file(truncated, 1078)), "");
  // Colours-used that would wrap around to a tiny palette in 32 bits.
  const std::string overflowing = bitmaps::dib(8, 0, 0x40000001, 20);
  EXPECT_EQ(converter.fromIClipboard(overflowing), "");
  EXPECT_EQ(converter.toIClipboard(bitmaps::file(overflowing, 58)), "");
}

TEST(BitmapConverterTest, UnwrapDropsTheGapBeforeThePixels)
{
  const OSXClipboardBMPConverter converter;
  const std::string bitmap = bitmaps::dib(8, 0, 2, 8 + 6);
  std::string withGap = bitmap.substr(0, 48) + "??" + bitmap.substr(48);
  EXPECT_EQ(converter.toIClipboard(bitmaps::file(withGap, 14 + 48 + 2)), bitmap);
}

TEST(BitmapConverterTest, AnInconsistentFileLosesOnlyItsHeader)
{
  const OSXClipboardBMPConverter converter;
  const std::string bitmap = bitmaps::dib(24, 0, 0, 12);
  EXPECT_EQ(converter.toIClipboard(bitmaps::file(bitmap, 5000)), bitmap);
  EXPECT_EQ(converter.toIClipboard(bitmaps::file(bitmap, 20)), bitmap);
}

TEST(BitmapConverterTest, RejectsWhatIsNoBMPFile)
{
  const OSXClipboardBMPConverter converter;
  EXPECT_EQ(converter.toIClipboard(std::string(14, 'B')), "");
  std::string noMagic = bitmaps::file(bitmaps::dib(24, 0, 0, 12), 54);
  noMagic[0] = 'X';
  EXPECT_EQ(converter.toIClipboard(noMagic), "");
}

} // namespace
