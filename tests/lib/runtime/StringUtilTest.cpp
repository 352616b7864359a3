#include "runtime/StringUtil.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using brimlock::string::CaselessCmp;

namespace {

struct FormatCase
{
  const char *format;
  const char *expected;
};

class VformatTest : public testing::TestWithParam<FormatCase>
{
};

TEST_P(VformatTest, ReplacesNumberedDirectivesOnly)
{
  const FormatCase &c = GetParam();
  EXPECT_EQ(brimlock::string::format(c.format, "one", "two"), c.expected) << c.format;
}

INSTANTIATE_TEST_SUITE_P(
    Directives, VformatTest,
    testing::Values(FormatCase{"no directives at all", "no directives at all"}, FormatCase{"", ""},
                    FormatCase{"100%% sure", "100% sure"}, FormatCase{"%{0}", "%"},
                    FormatCase{"%{1}-%{1}", "one-one"}, FormatCase{"%{2} before %{1}", "two before one"},
                    FormatCase{"a%{2}b", "atwob"}, FormatCase{"open %{1", "open %{1"},
                    FormatCase{"letters %{x}", "letters %{x}"},
                    FormatCase{"negative %{-1}", "negative %{-1}"},
                    FormatCase{"not closed %{1)", "not closed %{1)"}, FormatCase{"%s and %d", "%s and %d"},
                    FormatCase{"trailing %", "trailing %"},
                    FormatCase{"overflow %{99999999999999999999999}", "overflow %{99999999999999999999999}"},
                    FormatCase{"%%{1}", "%{1}"}, FormatCase{"%{01}", "one"}));

TEST(Vformat, TakesOnlyAsManyArgumentsAsTheLargestIndex)
{
  // Only the first argument is read although a second one is passed, and an
  // unused index in the middle is skipped over.
  EXPECT_EQ(brimlock::string::format("%{3}|%{1}", "a", "b", "c"), "c|a");
}

TEST(Sprintf, FormatsLikePrintf)
{
  EXPECT_EQ(brimlock::string::sprintf("%s=%d %04x", "k", -7, 0xbeef), "k=-7 beef");
}

TEST(Sprintf, KeepsEveryCharacterAroundTheInitialBufferSize)
{
  for (size_t length : {1023u, 1024u, 1025u, 2048u, 5000u}) {
    const std::string text(length, 'x');
    const std::string result = brimlock::string::sprintf("%s", text.c_str());
    EXPECT_EQ(result.size(), length);
    EXPECT_EQ(result, text);
  }
}

TEST(Sprintf, UnformattableArgumentThrowsInsteadOfGrowingForever)
{
  // A lone surrogate cannot be encoded as a multibyte character: printf
  // reports an error that no buffer size cures.
  EXPECT_THROW(brimlock::string::sprintf("%lc", static_cast<wint_t>(0xD800)), std::invalid_argument);
}

struct CaselessCase
{
  const char *a;
  const char *b;
  bool aBeforeB;
  bool bBeforeA;
};

class CaselessCmpTest : public testing::TestWithParam<CaselessCase>
{
};

TEST_P(CaselessCmpTest, OrdersWithoutRegardToCase)
{
  const CaselessCase &c = GetParam();
  EXPECT_EQ(CaselessCmp::less(c.a, c.b), c.aBeforeB) << c.a << " < " << c.b;
  EXPECT_EQ(CaselessCmp()(c.b, c.a), c.bBeforeA) << c.b << " < " << c.a;
  EXPECT_EQ(CaselessCmp::equal(c.a, c.b), !c.aBeforeB && !c.bBeforeA) << c.a << " == " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CaselessCmpTest,
    testing::Values(CaselessCase{"Abc", "aBC", false, false}, CaselessCase{"abc", "abcd", true, false},
                    CaselessCase{"abc", "ABCD", true, false}, CaselessCase{"", "", false, false},
                    CaselessCase{"", "a", true, false}, CaselessCase{"alpha", "Beta", true, false},
                    CaselessCase{"Zeta", "alpha", false, true},
                    // Only ASCII letters fold: "[" lies between "Z" and "a".
                    CaselessCase{"[", "a", true, false}, CaselessCase{"\xC4", "\xE4", true, false}));

TEST(CaselessCmp, ComparesSingleCharacters)
{
  EXPECT_FALSE(CaselessCmp::cmpLess('A', 'a'));
  EXPECT_FALSE(CaselessCmp::cmpLess('a', 'A'));
  EXPECT_TRUE(CaselessCmp::cmpLess('A', 'b'));
  EXPECT_TRUE(CaselessCmp::cmpLess('a', '\x80')); // bytes compare as unsigned
}

} // namespace
