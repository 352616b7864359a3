#include "CountingPayload.h"

#include "runtime/AutoReleasePool.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <functional>
#include <string>

using brimlock::EventTypes;

// Whether the release rule releases the payloads of an event of this type with these flags.
struct ReleaseRuleCase
{
  const char *name;
  EventTypes type;
  std::uint32_t flags;
  bool released;
};

void PrintTo(const ReleaseRuleCase &c, std::ostream *os)
{
  *os << c.name;
}

class EventReleaseRuleTest : public ::testing::TestWithParam<ReleaseRuleCase>
{
};

TEST_P(EventReleaseRuleTest, DeleteDataReleasesDataAndDataObjectTogether)
{
  const ReleaseRuleCase &c = GetParam();
  PayloadCounter counter;
  int target = 0;
  const Event event = counter.make(c.type, &target, c.flags);

  Event::deleteData(event);
  EXPECT_EQ(counter.m_records, c.released ? 1 : 0);
  EXPECT_EQ(counter.m_objects, c.released ? 1 : 0);
  if (!c.released) {
    CountingRecord::release(event.getData());
    delete event.getDataObject();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, EventReleaseRuleTest,
    ::testing::Values(
        ReleaseRuleCase{"Unknown", EventTypes::Unknown, Event::NoFlags, false},
        ReleaseRuleCase{"System", EventTypes::System, Event::NoFlags, false},
        ReleaseRuleCase{"Timer", EventTypes::Timer, Event::NoFlags, false},
        ReleaseRuleCase{"Quit", EventTypes::Quit, Event::NoFlags, true},
        ReleaseRuleCase{"FirstComponentType", EventTypes::ClientConnected, Event::NoFlags, true},
        ReleaseRuleCase{"LastType", EventTypes::ClipboardSending, Event::NoFlags, true},
        ReleaseRuleCase{"DeliverImmediately", EventTypes::KeyStateKeyDown, Event::DeliverImmediately, true},
        ReleaseRuleCase{"DontFreeData", EventTypes::KeyStateKeyDown, Event::DontFreeData, false},
        ReleaseRuleCase{"QuitDontFreeData", EventTypes::Quit, Event::DontFreeData, false}),
    [](const ::testing::TestParamInfo<ReleaseRuleCase> &info) { return info.param.name; });

TEST(EventTest, DataWithoutReleaseOperationIsFreedAsACHeapBlock)
{
  // ASan reports a mismatched release or a leak if free() is not used.
  Event::deleteData(Event(EventTypes::PrimaryWheel, nullptr, std::malloc(8)));
  Event::deleteData(Event(EventTypes::ClipboardGrabbed, nullptr, std::malloc(8)));
}

TEST(EventTest, ObjectPayloadIsReleasedWithItsOwnOperation)
{
  // A record owning further storage, as key records own their text.
  struct Record
  {
    std::string m_text = "a text long enough to live on the heap, not in the string itself";
  };
  Event event(EventTypes::KeyStateKeyDown, nullptr, new Record);
  event.setDataRelease(&Event::deleteObject<Record>);
  Event::deleteData(event);
}

TEST(EventTest, DefaultEventIsAnEmptyUnknownEvent)
{
  const Event event;
  EXPECT_EQ(event.getType(), EventTypes::Unknown);
  EXPECT_EQ(event.getTarget(), nullptr);
  EXPECT_EQ(event.getData(), nullptr);
  EXPECT_EQ(event.getFlags(), Event::NoFlags);
  EXPECT_EQ(event.getDataObject(), nullptr);
}

TEST(EventTypesTest, TableKeepsItsNumbers)
{
  // The numbers are shared by every component; spot-check both ends and the middle.
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::Unknown), 0u);
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::Quit), 1u);
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::Timer), 3u);
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::ClientConnected), 4u);
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::SocketConnectionFailed), 17u);
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::ServerAppReloadConfig), 35u);
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::KeyStateKeyDown), 38u);
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::PrimaryHotKeyUp), 49u);
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::ComputerShapeChanged), 53u);
  EXPECT_EQ(static_cast<std::uint32_t>(EventTypes::ClipboardSending), 58u);
}

TEST(AutoReleasePoolTest, ReturnsTheBodysResultAndRefusesAnEmptyBody)
{
  EXPECT_TRUE(brimlock::runInAutoReleasePool([] { return true; }));
  EXPECT_FALSE(brimlock::runInAutoReleasePool([] { return false; }));
  EXPECT_THROW(brimlock::runInAutoReleasePool(std::function<bool()>()), std::bad_function_call);
}
