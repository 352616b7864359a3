#include "computer/ButtonInfo.h"
#include "computer/HotKeyInfo.h"
#include "computer/KeyInfo.h"
#include "computer/MotionInfo.h"
#include "computer/WheelInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using Names = KeyInfo::Names;

struct JoinCase
{
  Names names;
  const char *targets;
};

TEST(KeyInfoTargets, JoinBuildsTheTargetsText)
{
  const JoinCase cases[] = {
      {{"b", "a"}, ":a:b:"},
      {{"*", "a"}, "*"},
      {{"a", "b", "*"}, "*"}, // "*" sorts first, so nothing is built before it
      {{}, ""},
      {{""}, "::"},
      {{"B", "a"}, ":B:a:"}, // byte order, not case order
  };
  for (const auto &c : cases) {
    EXPECT_EQ(KeyInfo::join(c.names), c.targets);
  }
}

struct SplitCase
{
  const char *targets;
  Names names;
};

TEST(KeyInfoTargets, SplitReadsTheNamesBack)
{
  const SplitCase cases[] = {
      {":a:b:", {"a", "b"}}, {"*", {"*"}},  {"*junk", {"*"}},      {"", {}},
      {nullptr, {}},         {":a", {"a"}}, {":a::a:", {"a", ""}},
  };
  for (const auto &c : cases) {
    Names names{"stale"};
    KeyInfo::split(c.targets, names);
    EXPECT_EQ(names, c.names) << (c.targets ? c.targets : "(null)");
  }
}

TEST(KeyInfoTargets, SplitUndoesJoin)
{
  const Names names{"alpha", "beta", "gamma"};
  Names back;
  KeyInfo::split(KeyInfo::join(names).c_str(), back);
  EXPECT_EQ(back, names);
}

struct ContainsCase
{
  const char *targets;
  const char *name;
  bool contained;
};

TEST(KeyInfoTargets, ContainsMatchesWholeNamesCaseSensitively)
{
  const ContainsCase cases[] = {
      {"*", "anything", true}, {":ab:", "a", false}, {":a:b:", "b", true},   {"", "a", false},
      {nullptr, "a", false},   {":A:", "a", false},  {":a:b:", "a:b", true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(KeyInfo::contains(c.targets, c.name), c.contained)
        << (c.targets ? c.targets : "(null)") << " / " << c.name;
  }
}

TEST(KeyInfoTargets, DefaultMeansNoExplicitTargets)
{
  EXPECT_TRUE(KeyInfo::isDefault(nullptr));
  EXPECT_TRUE(KeyInfo::isDefault(""));
  EXPECT_FALSE(KeyInfo::isDefault("*"));
  EXPECT_FALSE(KeyInfo::isDefault(":a:"));
}

TEST(KeyInfoRecord, AllocFillsEveryFieldAndCopiesCompareEqual)
{
  std::unique_ptr<KeyInfo> plain(KeyInfo::alloc(0x61, KeyModifierShift, 38, 1));
  EXPECT_EQ(plain->m_key, 0x61u);
  EXPECT_EQ(plain->m_mask, KeyModifierShift);
  EXPECT_EQ(plain->m_button, 38);
  EXPECT_EQ(plain->m_count, 1);
  EXPECT_TRUE(plain->m_targets.empty());

  std::unique_ptr<KeyInfo> targeted(KeyInfo::alloc(0x61, KeyModifierShift, 38, 1, {"b", "a"}));
  EXPECT_EQ(targeted->m_targets, ":a:b:");
  EXPECT_FALSE(KeyInfo::equal(plain.get(), targeted.get()));

  std::unique_ptr<KeyInfo> copy(KeyInfo::alloc(*targeted));
  EXPECT_TRUE(KeyInfo::equal(copy.get(), targeted.get()));
  copy->m_count = 2;
  EXPECT_FALSE(KeyInfo::equal(copy.get(), targeted.get()));
}

TEST(KeyInfoRecord, TargetsOfDifferentLengthDiffer)
{
  std::unique_ptr<KeyInfo> a(KeyInfo::alloc(1, 0, 0, 1, {"a"}));
  std::unique_ptr<KeyInfo> ab(KeyInfo::alloc(1, 0, 0, 1, {"ab"}));
  EXPECT_FALSE(KeyInfo::equal(a.get(), ab.get()));
}

struct FreeDeleter
{
  void operator()(void *p) const { std::free(p); }
};
template <class T> using Plain = std::unique_ptr<T, FreeDeleter>;

TEST(PlainRecords, ButtonRecordComparesButtonAndMaskOnly)
{
  Plain<ButtonInfo> left(ButtonInfo::alloc(kButtonLeft, KeyModifierControl));
  Plain<ButtonInfo> copy(ButtonInfo::alloc(*left));
  EXPECT_TRUE(ButtonInfo::equal(left.get(), copy.get()));
  Plain<ButtonInfo> right(ButtonInfo::alloc(kButtonRight, KeyModifierControl));
  EXPECT_FALSE(ButtonInfo::equal(left.get(), right.get()));
  Plain<ButtonInfo> otherMask(ButtonInfo::alloc(kButtonLeft, KeyModifierControl | 0x10000));
  EXPECT_FALSE(ButtonInfo::equal(left.get(), otherMask.get()));
}

TEST(PlainRecords, AllocStoresSignedAndFullWidthValues)
{
  Plain<MotionInfo> motion(MotionInfo::alloc(-1920, 2147483647));
  EXPECT_EQ(motion->m_x, -1920);
  EXPECT_EQ(motion->m_y, 2147483647);
  Plain<WheelInfo> wheel(WheelInfo::alloc(-120, 240));
  EXPECT_EQ(wheel->m_xDelta, -120);
  EXPECT_EQ(wheel->m_yDelta, 240);
  Plain<HotKeyInfo> hotKey(HotKeyInfo::alloc(0xFFFFFFFFu));
  EXPECT_EQ(hotKey->m_id, 0xFFFFFFFFu);
}

TEST(KeyTypes, DeadKeysAreTheCombiningMarksAndCompose)
{
  EXPECT_FALSE(isDeadKey(0x02FF));
  EXPECT_TRUE(isDeadKey(0x0300));
  EXPECT_TRUE(isDeadKey(0x036F));
  EXPECT_FALSE(isDeadKey(0x0370));
  EXPECT_TRUE(isDeadKey(kKeyCompose));
}

} // namespace
