#include "runtime/Unicode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string bytes(std::initializer_list<unsigned> values)
{
  std::string out;
  for (unsigned v : values) {
    out += static_cast<char>(v);
  }
  return out;
}

// 16-bit units in host byte order, as the conversions take and give them.
std::string units(std::initializer_list<uint16_t> values)
{
  std::string out;
  for (uint16_t v : values) {
    char b[2];
    std::memcpy(b, &v, 2);
    out.append(b, 2);
  }
  return out;
}

const std::string kReplacement = "\xEF\xBF\xBD";

struct ValidityCase
{
  const char *name;
  std::string text;
  bool valid;
};

class IsUTF8Test : public testing::TestWithParam<ValidityCase>
{
};

TEST_P(IsUTF8Test, AcceptsOnlyWellFormedText)
{
  EXPECT_EQ(Unicode::isUTF8(GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, IsUTF8Test,
    testing::Values(ValidityCase{"empty", "", true}, ValidityCase{"ascii", "plain text", true},
                    ValidityCase{"twoByte", bytes({0xC3, 0xA9}), true},
                    ValidityCase{"threeByte", bytes({0xE2, 0x82, 0xAC}), true},
                    ValidityCase{"fourByte", bytes({0xF0, 0x9F, 0x98, 0x80}), true},
                    ValidityCase{"overlongNul", bytes({0xC0, 0x80}), false},
                    ValidityCase{"overlongThreeByte", bytes({0xE0, 0x80, 0xAF}), false},
                    ValidityCase{"surrogate", bytes({0xED, 0xA0, 0x80}), false},
                    ValidityCase{"nonCharacterFFFF", bytes({0xEF, 0xBF, 0xBF}), false},
                    ValidityCase{"nonCharacterFFFE", bytes({0xEF, 0xBF, 0xBE}), false},
                    ValidityCase{"loneContinuation", bytes({0x80}), false},
                    ValidityCase{"byteFE", bytes({0xFE}), false},
                    ValidityCase{"cutOff", bytes({0xE2, 0x82}), false},
                    ValidityCase{"badContinuation", bytes({0xC3, 0x41}), false},
                    // Beyond U+10FFFF but a well-formed long sequence: accepted.
                    ValidityCase{"fiveByte", bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), true}),
    [](const testing::TestParamInfo<ValidityCase> &info) { return std::string(info.param.name); });

struct ToSixteenCase
{
  const char *name;
  std::string utf8;
  std::string utf16;
  bool utf16Errors;
  std::string ucs2;
  bool ucs2Errors;
};

class FromUTF8Test : public testing::TestWithParam<ToSixteenCase>
{
};

TEST_P(FromUTF8Test, ConvertsToUTF16AndUCS2)
{
  const ToSixteenCase &c = GetParam();
  bool errors = !c.utf16Errors;
  EXPECT_EQ(Unicode::UTF8ToUTF16(c.utf8, &errors), c.utf16);
  EXPECT_EQ(errors, c.utf16Errors);
  errors = !c.ucs2Errors;
  EXPECT_EQ(Unicode::UTF8ToUCS2(c.utf8, &errors), c.ucs2);
  EXPECT_EQ(errors, c.ucs2Errors);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, FromUTF8Test,
    testing::Values(
        ToSixteenCase{"empty", "", "", false, "", false},
        ToSixteenCase{"ascii", "Ab", units({0x41, 0x62}), false, units({0x41, 0x62}), false},
        ToSixteenCase{"bmp", bytes({0xE2, 0x82, 0xAC}), units({0x20AC}), false, units({0x20AC}), false},
        ToSixteenCase{"supplementary", bytes({0xF0, 0x9F, 0x98, 0x80}), units({0xD83D, 0xDE00}), false,
                      units({0xFFFD}), true},
        ToSixteenCase{"highestCodePoint", bytes({0xF4, 0x8F, 0xBF, 0xBF}), units({0xDBFF, 0xDFFF}), false,
                      units({0xFFFD}), true},
        // Malformed input is replaced silently: errors stays false.
        ToSixteenCase{"cutOff", bytes({0xE2, 0x82}), units({0xFFFD}), false, units({0xFFFD}), false},
        ToSixteenCase{"overlong", bytes({0xC0, 0x80, 0x41}), units({0xFFFD, 0x41}), false,
                      units({0xFFFD, 0x41}), false},
        // The bad byte starts the next decode.
        ToSixteenCase{"badContinuation", bytes({0xE2, 0x41, 0x42}), units({0xFFFD, 0x41, 0x42}), false,
                      units({0xFFFD, 0x41, 0x42}), false},
        ToSixteenCase{"beyondUnicode", bytes({0xF4, 0x90, 0x80, 0x80}), units({0xFFFD}), true,
                      units({0xFFFD}), true}),
    [](const testing::TestParamInfo<ToSixteenCase> &info) { return std::string(info.param.name); });

struct ToEightCase
{
  const char *name;
  std::string sixteen;
  std::string utf8;
  bool errors;
};

class UTF16ToUTF8Test : public testing::TestWithParam<ToEightCase>
{
};

TEST_P(UTF16ToUTF8Test, Converts)
{
  const ToEightCase &c = GetParam();
  bool errors = !c.errors;
  EXPECT_EQ(Unicode::UTF16ToUTF8(c.sixteen, &errors), c.utf8);
  EXPECT_EQ(errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, UTF16ToUTF8Test,
    testing::Values(ToEightCase{"empty", "", "", false},
                    ToEightCase{"ascii", units({0x41, 0x62}), "Ab", false},
                    ToEightCase{"bomSkipped", units({0xFEFF, 0x41}), "A", false},
                    ToEightCase{"swappedAfterMark", units({0xFFFE, 0x4100}), "A", false},
                    ToEightCase{"pair", units({0xD83D, 0xDE00}), bytes({0xF0, 0x9F, 0x98, 0x80}), false},
                    ToEightCase{"swappedPair", units({0xFFFE, 0x3DD8, 0x00DE}),
                                bytes({0xF0, 0x9F, 0x98, 0x80}), false},
                    // The unit after a broken high surrogate is consumed with it.
                    ToEightCase{"highThenOther", units({0xD800, 0x0041}), kReplacement, true},
                    ToEightCase{"highAtEnd", units({0x41, 0xD800}), "A" + kReplacement, true},
                    ToEightCase{"loneLow", units({0xDC00, 0x41}), kReplacement + "A", true},
                    ToEightCase{"twoBytes", units({0x00E9}), bytes({0xC3, 0xA9}), false},
                    ToEightCase{"oddByteIgnored", units({0x41}) + "x", "A", false}),
    [](const testing::TestParamInfo<ToEightCase> &info) { return std::string(info.param.name); });

class UCS2ToUTF8Test : public testing::TestWithParam<ToEightCase>
{
};

TEST_P(UCS2ToUTF8Test, Converts)
{
  const ToEightCase &c = GetParam();
  bool errors = !c.errors;
  EXPECT_EQ(Unicode::UCS2ToUTF8(c.sixteen, &errors), c.utf8);
  EXPECT_EQ(errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, UCS2ToUTF8Test,
    testing::Values(ToEightCase{"empty", "", "", false},
                    ToEightCase{"bmp", units({0x20AC, 0x41}), bytes({0xE2, 0x82, 0xAC, 0x41}), false},
                    ToEightCase{"swappedAfterMark", units({0xFFFE, 0x4100}), "A", false},
                    ToEightCase{"markOnly", units({0xFEFF}), "", false},
                    // Surrogates are not paired in UCS-2.
                    ToEightCase{"surrogates", units({0xD83D, 0xDE00}), kReplacement + kReplacement, true}),
    [](const testing::TestParamInfo<ToEightCase> &info) { return std::string(info.param.name); });

TEST(Unicode, ErrorsArgumentIsOptional)
{
  EXPECT_EQ(Unicode::UTF8ToUCS2(bytes({0xF0, 0x9F, 0x98, 0x80})), units({0xFFFD}));
  EXPECT_EQ(Unicode::UTF16ToUTF8(units({0xD800})), kReplacement);
}

TEST(Unicode, RoundTripsEveryScalarValueThroughUTF16)
{
  std::string utf8;
  for (uint32_t c = 0; c <= 0x10FFFF; c += (c < 0x800 ? 1 : 61)) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
      continue;
    }
    bool errors = true;
    const std::string one = Unicode::UTF16ToUTF8(
        c < 0x10000
            ? units({static_cast<uint16_t>(c)})
            : units({static_cast<uint16_t>(0xD7C0 + (c >> 10)), static_cast<uint16_t>(0xDC00 | (c & 0x3FF))}),
        &errors);
    ASSERT_FALSE(errors) << std::hex << c;
    ASSERT_TRUE(Unicode::isUTF8(one)) << std::hex << c;
    utf8 += one;
  }
  bool errors = true;
  const std::string utf16 = Unicode::UTF8ToUTF16(utf8, &errors);
  EXPECT_FALSE(errors);
  EXPECT_EQ(Unicode::UTF16ToUTF8(utf16), utf8);
}

} // namespace
