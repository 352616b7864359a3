#include "runtime/SimpleEventQueueBuffer.h"
#include "ThreadTestSupport.h"
#include "runtime/Event.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

Event &noEvent()
{
  static Event event;
  return event;
}

TEST(SimpleEventQueueBuffer, IdsLeaveInTheOrderTheyCame)
{
  SimpleEventQueueBuffer buffer;
  for (std::uint32_t id : {5u, 7u, 9u}) {
    EXPECT_TRUE(buffer.addEvent(id));
  }
  for (std::uint32_t expected : {5u, 7u, 9u}) {
    std::uint32_t id = 0;
    ASSERT_EQ(buffer.getEvent(noEvent(), id), IEventQueueBuffer::User);
    EXPECT_EQ(id, expected);
  }
  EXPECT_TRUE(buffer.isEmpty());
}

TEST(SimpleEventQueueBuffer, GetOnEmptyReturnsNoneAndKeepsTheId)
{
  SimpleEventQueueBuffer buffer;
  EXPECT_TRUE(buffer.isEmpty());
  std::uint32_t id = 77;
  EXPECT_EQ(buffer.getEvent(noEvent(), id), IEventQueueBuffer::None);
  EXPECT_EQ(id, 77u);
}

TEST(SimpleEventQueueBuffer, NeverWritesTheEvent)
{
  SimpleEventQueueBuffer buffer;
  int target = 0;
  Event event(brimlock::EventTypes::Quit, &target);
  buffer.addEvent(4);
  std::uint32_t id = 0;
  ASSERT_EQ(buffer.getEvent(event, id), IEventQueueBuffer::User);
  EXPECT_EQ(event.getType(), brimlock::EventTypes::Quit);
  EXPECT_EQ(event.getTarget(), &target);
}

TEST(SimpleEventQueueBuffer, WaitReturnsAtOnceWhenEmptyWithZeroTimeoutOrWhenHoldingIds)
{
  SimpleEventQueueBuffer buffer;
  const double start = Arch::time();
  buffer.waitForEvent(0);
  buffer.addEvent(1);
  EXPECT_FALSE(buffer.isEmpty());
  buffer.waitForEvent(-1);
  buffer.waitForEvent(60);
  EXPECT_LT(Arch::time() - start, 2.0);
}

TEST(SimpleEventQueueBuffer, WaitWithTimeoutReturnsAfterIt)
{
  SimpleEventQueueBuffer buffer;
  const double start = Arch::time();
  buffer.waitForEvent(0.25);
  const double elapsed = Arch::time() - start;
  EXPECT_GE(elapsed, 0.24);
  EXPECT_LT(elapsed, 5.0);
}

TEST(SimpleEventQueueBuffer, EndlessWaitReturnsAfterAnAddFromAnotherThread)
{
  SimpleEventQueueBuffer buffer;
  std::atomic<bool> returned{false};
  Thread waiter = startThread([&] {
    buffer.waitForEvent(-1);
    returned = true;
  });
  EXPECT_FALSE(waiter.wait(0.3));
  EXPECT_FALSE(returned);
  buffer.addEvent(3);
  ASSERT_TRUE(waiter.wait(10));
  std::uint32_t id = 0;
  EXPECT_EQ(buffer.getEvent(noEvent(), id), IEventQueueBuffer::User);
  EXPECT_EQ(id, 3u);
}

TEST(SimpleEventQueueBuffer, IdsFromManyThreadsAreAllDelivered)
{
  SimpleEventQueueBuffer buffer;
  constexpr std::uint32_t kPerThread = 2000;
  std::vector<Thread> producers;
  for (std::uint32_t t = 0; t < 4; ++t) {
    producers.push_back(startThread([&buffer, t] {
      for (std::uint32_t i = 0; i < kPerThread; ++i) {
        buffer.addEvent(t * kPerThread + i);
      }
    }));
  }
  std::vector<std::uint32_t> lastOfProducer(4, 0);
  std::vector<bool> seenOfProducer(4, false);
  std::uint32_t taken = 0;
  const double deadline = Arch::time() + 60;
  while (taken < 4 * kPerThread && Arch::time() < deadline) {
    buffer.waitForEvent(1);
    std::uint32_t id = 0;
    while (buffer.getEvent(noEvent(), id) == IEventQueueBuffer::User) {
      const std::uint32_t producer = id / kPerThread;
      ASSERT_LT(producer, 4u);
      // Each producer's ids keep their order.
      if (seenOfProducer[producer]) {
        ASSERT_GT(id, lastOfProducer[producer]);
      }
      seenOfProducer[producer] = true;
      lastOfProducer[producer] = id;
      ++taken;
    }
  }
  EXPECT_EQ(taken, 4 * kPerThread);
  for (Thread &producer : producers) {
    producer.wait(10);
  }
}

} // namespace
