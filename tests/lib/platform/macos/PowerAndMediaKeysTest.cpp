#include "platform/macos/OSXMediaKeySupport.h"
#include "platform/macos/OSXPowerManager.h"

#include "platform/macos/sys/AppKitFacts.h"
#include "standin/SimulatorReset.h"

#include <gtest/gtest.h>

namespace {

using brimlock::standin::PostedEvent;
using brimlock::standin::SimulatedComputer;
namespace sys = brimlock::macos::sys;

TEST(PowerManagerTest, OneAssertionIsHeldUntilDestruction)
{
  auto &mac = SimulatedComputer::instance();
  {
    OSXPowerManager power;
    power.disableSleep();
    power.disableSleep();
    const auto assertions = mac.powerAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_EQ(assertions[0].type, "PreventUserIdleDisplaySleep");
    EXPECT_EQ(assertions[0].level, 255u);
    EXPECT_EQ(assertions[0].name, "Tolvane application");
    EXPECT_FALSE(assertions[0].released);
  }
  EXPECT_TRUE(mac.powerAssertions()[0].released);
}

TEST(PowerManagerTest, ARefusalIsRetriedOnTheNextCall)
{
  auto &mac = SimulatedComputer::instance();
  mac.setPowerAssertionsRefused(true);
  OSXPowerManager power;
  power.disableSleep();
  EXPECT_TRUE(mac.powerAssertions().empty());
  mac.setPowerAssertionsRefused(false);
  power.disableSleep();
  EXPECT_EQ(mac.powerAssertions().size(), 1u);
}

sys::EventRef systemDefined(std::int16_t subtype, std::int64_t data1)
{
  return sys::nsEventOtherEvent(sys::kNSSystemDefined, {}, 0xA00, 0, 0, subtype, data1, -1);
}

struct CapturedMediaKey
{
  const char *name;
  std::int64_t data1;
  bool isMediaKey;
  KeyID key;
  bool down;
  bool repeat;
};

void PrintTo(const CapturedMediaKey &c, std::ostream *out)
{
  *out << c.name;
}

class MediaKeyCapture : public ::testing::TestWithParam<CapturedMediaKey>
{
};

TEST_P(MediaKeyCapture, DecodesTheKeyStateAndRepeat)
{
  const CapturedMediaKey &expected = GetParam();
  const sys::EventRef event = systemDefined(8, expected.data1);
  EXPECT_EQ(isMediaKeyEvent(event), expected.isMediaKey);
  KeyID key = 1;
  bool down = false;
  bool repeat = false;
  EXPECT_TRUE(getMediaKeyEventInfo(event, &key, &down, &repeat));
  EXPECT_EQ(key, expected.key);
  EXPECT_EQ(down, expected.down);
  EXPECT_EQ(repeat, expected.repeat);
}

INSTANTIATE_TEST_SUITE_P(
    Types, MediaKeyCapture,
    ::testing::Values(
        CapturedMediaKey{"PlayDownRepeat", 16 * 65536 + 0xA00 + 1, true, kKeyAudioPlay, true, true},
        CapturedMediaKey{"FastForwardUp", 19 * 65536 + 0xB00, true, kKeyAudioNext, false, false},
        CapturedMediaKey{"Rewind", 20 * 65536 + 0xA00, true, kKeyAudioPrev, true, false},
        CapturedMediaKey{"Mute", 7 * 65536 + 0xA00, true, kKeyAudioMute, true, false},
        CapturedMediaKey{"Eject", 14 * 65536 + 0xA00, true, 0xE001, true, false},
        CapturedMediaKey{"TypeWithoutKey", 5 * 65536 + 0xA00, false, 0, true, false},
        CapturedMediaKey{"TypeOutOfTable", 21 * 65536 + 0xA00, false, 0, true, false}),
    [](const ::testing::TestParamInfo<CapturedMediaKey> &info) { return info.param.name; });

TEST(MediaKeyTest, OnlySubtypeEightSystemEventsAreMediaKeys)
{
  EXPECT_FALSE(isMediaKeyEvent(systemDefined(7, 16 * 65536 + 0xA00)));
  const sys::EventRef keyDown = SimulatedComputer::instance().makeKeyboardEvent(sys::kCGEventKeyDown, 0, 0);
  EXPECT_FALSE(isMediaKeyEvent(keyDown));
}

TEST(MediaKeyTest, InfoOutputsMayBeSkipped)
{
  EXPECT_TRUE(getMediaKeyEventInfo(systemDefined(8, 0xA00), nullptr, nullptr, nullptr));
}

TEST(MediaKeyTest, InjectionPostsPressThenRelease)
{
  auto &mac = SimulatedComputer::instance();
  ASSERT_TRUE(fakeNativeMediaKey(kKeyAudioUp));
  const std::vector<PostedEvent> posted = mac.posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].data1, 0xA00);
  EXPECT_EQ(posted[1].data1, 0xB00);
  for (const PostedEvent &event : posted) {
    EXPECT_EQ(event.path, PostedEvent::Path::Quartz);
    EXPECT_EQ(event.type, sys::kNSSystemDefined);
    EXPECT_EQ(event.subtype, 8);
    EXPECT_EQ(event.flags, 0xA00u);
    EXPECT_EQ(event.data2, -1);
  }
}

TEST(MediaKeyTest, InjectionUsesTheKeyType)
{
  auto &mac = SimulatedComputer::instance();
  ASSERT_TRUE(fakeNativeMediaKey(kKeyBrightnessDown));
  EXPECT_EQ(mac.posted().at(0).data1, 3 * 65536 + 0xA00);
}

TEST(MediaKeyTest, AKeyOfUnknownTypeFailsWithoutPosting)
{
  auto &mac = SimulatedComputer::instance();
  EXPECT_EQ(convertKeyIDToNXKeyType('a'), -1);
  EXPECT_FALSE(fakeNativeMediaKey('a'));
  EXPECT_FALSE(fakeNativeMediaKey(0xE0B2));
  EXPECT_TRUE(mac.posted().empty());
}

} // namespace
