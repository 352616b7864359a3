// Keys injected on a client: posting, modifier flags, group switches and polls.

#include "KeyStateFixture.h"

#include "platform/macos/sys/CarbonKeyState.h"
#include "platform/macos/sys/HidPosting.h"
#include "platform/macos/sys/QuartzEvents.h"

namespace {

using brimlock::KeyMap;
using brimlock::standin::PostedEvent;
using brimlock::standin::SimulatedComputer;
namespace sys = brimlock::macos::sys;

struct Post
{
  PostedEvent::Path path;
  std::uint32_t type;
  std::uint16_t keyCode;
  std::uint64_t flags;
  std::uint32_t options;

  bool operator==(const Post &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Post &post)
{
  return out << (post.path == PostedEvent::Path::Hid ? "hid" : "quartz") << " type " << post.type << " key 0x"
             << std::hex << post.keyCode << " flags 0x" << post.flags << std::dec << " options "
             << post.options;
}

constexpr auto kHid = PostedEvent::Path::Hid;
constexpr auto kQuartz = PostedEvent::Path::Quartz;

class InjectionTest : public KeyStateFixture
{
protected:
  void SetUp() override { m_keyState.updateKeyMap(); }

  std::vector<Post> posted() const
  {
    std::vector<Post> posts;
    for (const PostedEvent &event : m_mac.posted()) {
      posts.push_back({event.path, event.type, event.keyCode, event.flags, event.options});
    }
    return posts;
  }

  void button(std::uint32_t virtualKey, bool press)
  {
    m_keyState.fakeKey(KeyMap::Keystroke(static_cast<KeyButton>(virtualKey + 1), press, false, 0));
  }
};

TEST_F(InjectionTest, ACharacterKeyIsPostedAsKeyDownThroughHid)
{
  m_keyState.fakeKeyDown('a', 0, 10, "");
  m_keyState.fakeKeyUp(10);
  EXPECT_EQ(posted(),
            (std::vector<Post>{{kHid, sys::kNXKeyDown, 0x00, 0, 0}, {kHid, sys::kNXKeyUp, 0x00, 0, 0}}));
}

TEST_F(InjectionTest, ModifierKeysArePostedAsFlagChangesWithDeviceBits)
{
  m_keyState.fakeKeyDown('A', KeyModifierShift, 10, "");
  const std::vector<Post> posts = posted();
  EXPECT_EQ(posts,
            (std::vector<Post>{{kHid, sys::kNXFlagsChanged, 0x38, 0x20002, sys::kIOHIDSetGlobalEventFlags},
                               {kHid, sys::kNXKeyDown, 0x00, 0, 0},
                               {kHid, sys::kNXFlagsChanged, 0x38, 0, sys::kIOHIDSetGlobalEventFlags}}));
}

struct FlagsCase
{
  const char *name;
  std::vector<std::uint32_t> pressed;
  std::uint64_t injected; // flags of the flags-changed event after the last press
  std::uint64_t osxFlags; // getModifierStateAsOSXFlags
};

void PrintTo(const FlagsCase &c, std::ostream *out)
{
  *out << c.name;
}

class InjectedFlags : public InjectionTest, public ::testing::WithParamInterface<FlagsCase>
{
};

TEST_P(InjectedFlags, FollowTheModifierKeysPressed)
{
  for (std::uint32_t virtualKey : GetParam().pressed) {
    button(virtualKey, true);
  }
  ASSERT_FALSE(m_mac.posted().empty());
  EXPECT_EQ(m_mac.posted().back().flags, GetParam().injected);
  EXPECT_EQ(m_keyState.getModifierStateAsOSXFlags(), GetParam().osxFlags);
}

INSTANTIATE_TEST_SUITE_P(
    Modifiers, InjectedFlags,
    ::testing::Values(FlagsCase{"RightShift", {0x3C}, 0x20004, 0x20000},
                      FlagsCase{"LeftShift", {0x38}, 0x20002, 0x20000},
                      FlagsCase{"RightControl", {0x3E}, 0x42000, 0x40000},
                      FlagsCase{"RightOptionAndCommand", {0x3D, 0x36}, 0x180050, 0x180000},
                      FlagsCase{"LeftAfterRightShift", {0x3C, 0x38}, 0x20002, 0x20000},
                      FlagsCase{"CapsLockHidesDeviceBits", {0x38, 0x3B, 0x39}, 0x70000, 0x70000},
                      FlagsCase{"OptionAndControl", {0x3A, 0x3B}, 0xC0021, 0xC0000}),
    [](const ::testing::TestParamInfo<FlagsCase> &info) { return info.param.name; });

TEST_F(InjectionTest, ReleasingAModifierClearsItsFlags)
{
  button(0x3C, true);
  button(0x3C, false);
  EXPECT_EQ(m_mac.posted().back().flags, 0u);
  EXPECT_EQ(m_keyState.getModifierStateAsOSXFlags(), 0u);
}

TEST_F(InjectionTest, AFailedHidPostGoesThroughQuartz)
{
  m_mac.setHidPostResult(static_cast<sys::KernReturn>(0xE00002C0));
  button(0x3C, true);
  button(0x00, true);
  EXPECT_EQ(posted(), (std::vector<Post>{{kQuartz, sys::kCGEventKeyDown, 0x3C, 0x20004, 0},
                                         {kQuartz, sys::kCGEventKeyDown, 0x00, 0x20004, 0}}));
  EXPECT_EQ(m_log.linesWith("fail to post hid event").size(), 2);
}

TEST_F(InjectionTest, WithoutTheHidServiceKeysGoThroughQuartz)
{
  m_mac.setHidServiceAvailable(false);
  button(0x38, true);
  button(0x38, false);
  EXPECT_EQ(posted(), (std::vector<Post>{{kQuartz, sys::kCGEventKeyDown, 0x38, 0x20002, 0},
                                         {kQuartz, sys::kCGEventKeyUp, 0x38, 0, 0}}));
  m_mac.setHidServiceAvailable(true);
  button(0x00, true);
  EXPECT_EQ(m_mac.posted().back().path, kHid);
}

TEST_F(InjectionTest, AKeyWhoseQuartzEventCannotBeMadeIsDropped)
{
  m_mac.setHidPostResult(static_cast<sys::KernReturn>(0xE00002C0));
  m_mac.setKeyboardEventCreationFails(true);
  button(0x00, true);
  EXPECT_TRUE(m_mac.posted().empty());
  EXPECT_TRUE(m_log.contains("unable to create keyboard event for keystroke"));
}

TEST_F(InjectionTest, ARepeatIsOneMoreKeyDown)
{
  m_keyState.fakeKey(KeyMap::Keystroke(KeyButton{1}, true, true, 0));
  EXPECT_EQ(posted(), (std::vector<Post>{{kHid, sys::kNXKeyDown, 0x00, 0, 0}}));
}

TEST_F(InjectionTest, TypingACyrillicLetterSwitchesToTheRussianLayoutAndBack)
{
  m_keyState.fakeKeyDown(0x0444, 0, 10, "");
  EXPECT_EQ(m_mac.currentKeyboardLayoutID(), SimulatedComputer::kRussian);
  EXPECT_EQ(m_keyState.pollActiveGroup(), 3);
  m_keyState.fakeKeyUp(10);
  m_keyState.fakeKeyDown('a', 0, 11, "");
  EXPECT_EQ(m_mac.currentKeyboardLayoutID(), SimulatedComputer::kUS);
  std::vector<std::uint16_t> keys;
  for (const PostedEvent &event : m_mac.posted()) {
    keys.push_back(event.keyCode);
  }
  EXPECT_EQ(keys, (std::vector<std::uint16_t>{0x00, 0x00, 0x00}));
  EXPECT_FALSE(m_log.contains("failed to set new keyboard layout"));
}

TEST_F(InjectionTest, GroupStepsSelectLayouts)
{
  m_keyState.fakeKey(KeyMap::Keystroke(2, true, false));
  EXPECT_EQ(m_mac.currentKeyboardLayoutID(), SimulatedComputer::kGerman);
  m_keyState.fakeKey(KeyMap::Keystroke(-1, false, false));
  EXPECT_EQ(m_mac.currentKeyboardLayoutID(), SimulatedComputer::kFrench);
  m_keyState.fakeKey(KeyMap::Keystroke(0, true, true));
  EXPECT_EQ(m_mac.currentKeyboardLayoutID(), SimulatedComputer::kFrench);
}

TEST_F(InjectionTest, AGroupThatCannotBeSelectedIsReported)
{
  m_mac.setSelectFails(true);
  m_keyState.fakeKey(KeyMap::Keystroke(3, true, false));
  EXPECT_EQ(m_mac.currentKeyboardLayoutID(), SimulatedComputer::kUS);
  EXPECT_TRUE(m_log.contains("failed to set needed keyboard layout"));
  EXPECT_TRUE(m_log.contains("failed to set new keyboard layout"));
  m_keyState.setGroup(7);
  EXPECT_TRUE(m_log.contains("needed keyboard layout is null"));
}

TEST_F(InjectionTest, AnUnknownCurrentLayoutIsGroupZero)
{
  m_mac.addInputSource({"test.unlisted", {"en"}, {}, true, false});
  m_mac.selectInputSource("test.unlisted");
  EXPECT_EQ(m_keyState.pollActiveGroup(), 0);
  EXPECT_TRUE(m_log.contains("can't get the active group, use the first group instead"));
}

TEST_F(InjectionTest, PolledModifiersAndKeys)
{
  m_mac.setCurrentKeyModifiers(sys::kShiftKey | sys::kCmdKey | sys::kAlphaLock | sys::kNumLockKey);
  EXPECT_EQ(m_keyState.pollActiveModifiers(),
            KeyModifierShift | KeyModifierSuper | KeyModifierCapsLock | KeyModifierNumLock);
  m_mac.setCurrentKeyModifiers(sys::kControlKey | sys::kOptionKey);
  EXPECT_EQ(m_keyState.pollActiveModifiers(), KeyModifierControl | KeyModifierAlt);

  m_mac.setKeysDown({0x00, 0x38, 0x7F});
  IKeyState::KeyButtonSet keys{200};
  m_keyState.pollPressedKeys(keys);
  EXPECT_EQ(keys, (IKeyState::KeyButtonSet{1, 57, 128, 200}));
}

TEST_F(InjectionTest, HotKeysMapAltToCommandAndSuperToOption)
{
  std::uint32_t virtualKey = 0;
  std::uint32_t modifiers = 0;
  ASSERT_TRUE(m_keyState.mapBrimlockHotKeyToMac(0xEFBE, KeyModifierAlt, virtualKey, modifiers));
  EXPECT_EQ(virtualKey, 0x7Au);
  EXPECT_EQ(modifiers, 0x100u);
  ASSERT_TRUE(m_keyState.mapBrimlockHotKeyToMac('a', KeyModifierSuper | KeyModifierShift | KeyModifierMeta,
                                                virtualKey, modifiers));
  EXPECT_EQ(virtualKey, 0u);
  EXPECT_EQ(modifiers, 0xA00u);
  virtualKey = 5;
  EXPECT_FALSE(m_keyState.mapBrimlockHotKeyToMac(0x0444, 0, virtualKey, modifiers));
  EXPECT_EQ(virtualKey, 5u);
}

TEST_F(InjectionTest, MediaKeysWithoutAKeyAreEmulated)
{
  EXPECT_TRUE(m_keyState.fakeMediaKey(kKeyAudioMute));
  EXPECT_FALSE(m_keyState.fakeMediaKey('a'));
  EXPECT_FALSE(m_keyState.fakeCtrlAltDel());
  ASSERT_EQ(m_mac.posted().size(), 2u);
  EXPECT_EQ(m_mac.posted()[0].data1, 7 * 65536 + 0xA00);
}

TEST_F(InjectionTest, PrintableKeysAreNeverLogged)
{
  m_keyState.fakeKeyDown('k', 0, 10, "");
  for (const QString &line : m_log.lines()) {
    EXPECT_FALSE(line.contains("button=0x0029") || line.contains("virtualKey=0x0028")) << line.toStdString();
  }
  EXPECT_TRUE(m_log.contains("button=(character key) keyDown=down"));
}

} // namespace
