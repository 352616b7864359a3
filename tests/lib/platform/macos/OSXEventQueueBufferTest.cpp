#include "platform/macos/OSXEventQueueBuffer.h"

#include "runtime/Arch.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/ExitEventData.h"
#include "runtime/Log.h"
#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(OSXEventQueueBufferTest, IdsLeaveInTheOrderTheyCame)
{
  OSXEventQueueBuffer buffer(nullptr);
  for (std::uint32_t id : {7u, 3u, 9u, 1u}) {
    EXPECT_TRUE(buffer.addEvent(id));
  }
  Event event;
  std::vector<std::uint32_t> taken;
  std::uint32_t id = 0;
  while (buffer.getEvent(event, id) == IEventQueueBuffer::User) {
    taken.push_back(id);
  }
  EXPECT_EQ(taken, (std::vector<std::uint32_t>{7, 3, 9, 1}));
  EXPECT_TRUE(buffer.isEmpty());
}

TEST(OSXEventQueueBufferTest, EmptyBufferGivesNoneAndLeavesTheIdAlone)
{
  OSXEventQueueBuffer buffer(nullptr);
  Event event(brimlock::EventTypes::Quit);
  std::uint32_t id = 42;
  EXPECT_EQ(buffer.getEvent(event, id), IEventQueueBuffer::None);
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(event.getType(), brimlock::EventTypes::Quit);
}

TEST(OSXEventQueueBufferTest, WaitOfZeroReturnsAtOnceWhenEmpty)
{
  OSXEventQueueBuffer buffer(nullptr);
  const double start = Arch::time();
  buffer.waitForEvent(0.0);
  EXPECT_LT(Arch::time() - start, 2.0);
  EXPECT_TRUE(buffer.isEmpty());
}

TEST(OSXEventQueueBufferTest, WaitReturnsAtOnceWhenAnIdIsQueued)
{
  OSXEventQueueBuffer buffer(nullptr);
  buffer.addEvent(5);
  const double start = Arch::time();
  buffer.waitForEvent(-1.0);
  EXPECT_LT(Arch::time() - start, 2.0);
  EXPECT_FALSE(buffer.isEmpty());
}

TEST(OSXEventQueueBufferTest, WaitEndsAfterItsTimeout)
{
  OSXEventQueueBuffer buffer(nullptr);
  const double start = Arch::time();
  buffer.waitForEvent(0.05);
  const double waited = Arch::time() - start;
  EXPECT_GE(waited, 0.04);
  EXPECT_LT(waited, 2.0);
}

// The core thread waits; another thread (the event tap, the socket thread) adds an id.
class WokenFromAnotherThread : public ::testing::TestWithParam<double>
{
};

TEST_P(WokenFromAnotherThread, WaitEndsWhenAnIdArrives)
{
  OSXEventQueueBuffer buffer(nullptr);
  std::atomic<bool> waiting{false};
  std::thread poster([&] {
    while (!waiting) {
      std::this_thread::yield();
    }
    buffer.addEvent(11);
  });
  const double start = Arch::time();
  waiting = true;
  buffer.waitForEvent(GetParam());
  EXPECT_LT(Arch::time() - start, 30.0);
  poster.join();
  Event event;
  std::uint32_t id = 0;
  ASSERT_EQ(buffer.getEvent(event, id), IEventQueueBuffer::User);
  EXPECT_EQ(id, 11u);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, WokenFromAnotherThread, ::testing::Values(-1.0, 60.0));

} // namespace

namespace {

// The core's event loop, once the macOS back end has handed it this buffer.
TEST(OSXEventQueueBufferLoopTest, TheLoopWaitsThroughTheBufferUntilAnotherThreadPosts)
{
  Log log;
  EventQueue queue;
  queue.adoptBuffer(new OSXEventQueueBuffer(&queue));
  int target = 0;
  std::vector<int> seen;
  queue.addHandler(brimlock::EventTypes::PrimaryScreensaverActivated, &target,
                   [&](const Event &) { seen.push_back(1); });
  queue.addHandler(brimlock::EventTypes::PrimaryScreensaverDeactivated, &target,
                   [&](const Event &) { seen.push_back(2); });
  std::thread poster([&] {
    queue.waitForReady();
    queue.addEvent(Event(brimlock::EventTypes::PrimaryScreensaverActivated, &target));
    queue.addEvent(Event(brimlock::EventTypes::PrimaryScreensaverDeactivated, &target));
    queue.addEvent(Event(brimlock::EventTypes::Quit, nullptr, nullptr, Event::NoFlags, new ExitEventData(3)));
  });
  EXPECT_EQ(queue.loop(), 3);
  poster.join();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

} // namespace
