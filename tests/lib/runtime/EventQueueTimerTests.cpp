#include "EventQueueFixture.h"

#include "runtime/EventQueueTimer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using brimlock::EventTypes;

namespace {

const IEventQueue::TimerEvent &timerData(const Event &event)
{
  return *static_cast<const IEventQueue::TimerEvent *>(event.getData());
}

} // namespace

using EventQueueTimerTest = EventQueueTest;

TEST_F(EventQueueTimerTest, LatePeriodicTimerFiresOnceWithItsCountAndRestartsFromTheCheck)
{
  constexpr double Period = 0.5;
  const double created = Arch::time();
  EventQueueTimer *timer = m_events->newTimer(Period, &m_target);
  Arch::sleep(2.5 * Period);

  Event event;
  ASSERT_TRUE(m_events->getEvent(event, 0.0));
  const double checked = Arch::time();
  EXPECT_EQ(event.getType(), EventTypes::Timer);
  EXPECT_EQ(event.getTarget(), &m_target);
  EXPECT_EQ(timerData(event).m_timer, timer);
  EXPECT_GE(timerData(event).m_count, 2u);
  EXPECT_LE(timerData(event).m_count, static_cast<std::uint32_t>((checked - created) / Period));

  // Lateness is reported by the count, not carried over: no second expiry is due now.
  EXPECT_FALSE(m_events->getEvent(event, 0.0));
  ASSERT_TRUE(m_events->getEvent(event, -1.0));
  EXPECT_EQ(timerData(event).m_count, 1u);
  EXPECT_GE(Arch::time() - checked, Period * 0.9);
  m_events->deleteTimer(timer);
}

TEST_F(EventQueueTimerTest, OneShotTimerFiresExactlyOnceAtItsOwnHandle)
{
  EventQueueTimer *timer = m_events->newOneShotTimer(0.05, nullptr);

  Event event;
  ASSERT_TRUE(m_events->getEvent(event, 10.0));
  EXPECT_EQ(event.getType(), EventTypes::Timer);
  EXPECT_EQ(event.getTarget(), timer);
  EXPECT_EQ(timerData(event).m_timer, timer);
  // One plus the whole periods it was noticed late: more than 1 on a busy machine.
  EXPECT_GE(timerData(event).m_count, 1u);

  EXPECT_FALSE(m_events->getEvent(event, 0.3));
  m_events->deleteTimer(timer); // the handle is still live after firing
  m_events->deleteTimer(timer); // and a second delete does nothing
}

TEST_F(EventQueueTimerTest, DeletedTimerNoLongerFires)
{
  EventQueueTimer *periodic = m_events->newTimer(0.01, &m_target);
  EventQueueTimer *oneShot = m_events->newOneShotTimer(0.01, &m_target);
  m_events->deleteTimer(periodic);
  m_events->deleteTimer(oneShot);
  Event event;
  EXPECT_FALSE(m_events->getEvent(event, 0.2));
}

TEST_F(EventQueueTimerTest, PeriodicTimersFireInTurnAndKeepFiring)
{
  EventQueueTimer *fast = m_events->newTimer(0.02, nullptr);
  EventQueueTimer *slow = m_events->newTimer(0.05, nullptr);
  int fastCount = 0;
  int slowCount = 0;
  m_events->addHandler(EventTypes::Timer, fast, [&](const Event &e) { fastCount += timerData(e).m_count; });
  m_events->addHandler(EventTypes::Timer, slow, [&](const Event &e) {
    slowCount += timerData(e).m_count;
    if (slowCount >= 3) {
      postQuit();
    }
  });

  EXPECT_EQ(loopWithWatchdog(), 0);
  EXPECT_GE(slowCount, 3);
  EXPECT_GE(fastCount, 5); // 0.15 s or more at 0.02 s per period, counting late periods too
  m_events->deleteTimer(fast);
  m_events->deleteTimer(slow);
}

TEST_F(EventQueueTimerTest, GetEventWithZeroTimeoutOnAnEmptyQueueReturnsFalseUnlessATimerIsDue)
{
  Event event;
  EXPECT_FALSE(m_events->getEvent(event, 0.0));

  EventQueueTimer *timer = m_events->newOneShotTimer(0.01, &m_target);
  Arch::sleep(0.05);
  EXPECT_TRUE(m_events->getEvent(event, 0.0));
  EXPECT_EQ(event.getType(), EventTypes::Timer);
  m_events->deleteTimer(timer);
}

TEST_F(EventQueueTimerTest, GetEventWaitsNoLongerThanItsTimeout)
{
  EventQueueTimer *timer = m_events->newTimer(100.0, &m_target);
  Event event;
  const double start = Arch::time();
  EXPECT_FALSE(m_events->getEvent(event, 0.2));
  EXPECT_GE(Arch::time() - start, 0.19);
  EXPECT_LT(Arch::time() - start, 5.0);
  m_events->deleteTimer(timer);
}

class EventQueueTimerPeriodTest : public EventQueueTest, public ::testing::WithParamInterface<double>
{
};

TEST_P(EventQueueTimerPeriodTest, PeriodOfZeroOrLessIsRefused)
{
  EXPECT_THROW(m_events->newTimer(GetParam(), &m_target), std::invalid_argument);
  EXPECT_THROW(m_events->newOneShotTimer(GetParam(), &m_target), std::invalid_argument);
  Event event;
  EXPECT_FALSE(m_events->getEvent(event, 0.05));
}

INSTANTIATE_TEST_SUITE_P(Periods, EventQueueTimerPeriodTest,
                         ::testing::Values(0.0, -0.0, -1.0, std::numeric_limits<double>::quiet_NaN()));

// --- timers and a busy queue ------------------------------------------------------------------

TEST_F(EventQueueTimerTest, SteadyStreamOfEventsDoesNotStarveATimer)
{
  // Every event posts the next, so the buffer is never empty while the loop runs.
  long streamed = 0;
  m_events->addHandler(EventTypes::StreamInputReady, &m_target, [&](const Event &) {
    ++streamed;
    m_events->addEvent(Event(EventTypes::StreamInputReady, &m_target));
  });
  int fired = 0;
  EventQueueTimer *keepAlive = m_events->newTimer(0.05, nullptr);
  m_events->addHandler(EventTypes::Timer, keepAlive, [&](const Event &) {
    if (++fired == 3) {
      postQuit();
    }
  });
  m_events->addEvent(Event(EventTypes::StreamInputReady, &m_target));
  m_events->addEvent(Event(EventTypes::StreamInputReady, &m_target));

  EXPECT_EQ(loopWithWatchdog(), 0) << "the timer was starved by " << streamed << " events";
  EXPECT_EQ(fired, 3);
  EXPECT_GT(streamed, 0);
  m_events->deleteTimer(keepAlive);
}

TEST_F(EventQueueTimerTest, TimerThatIsAlwaysDueDoesNotStarveEvents)
{
  EventQueueTimer *busy = m_events->newTimer(1e-9, nullptr);
  long ticks = 0;
  m_events->addHandler(EventTypes::Timer, busy, [&](const Event &) { ++ticks; });
  int handled = 0;
  m_events->addHandler(EventTypes::StreamInputReady, &m_target, [&](const Event &) {
    if (++handled < 1000) {
      m_events->addEvent(Event(EventTypes::StreamInputReady, &m_target));
    } else {
      postQuit();
    }
  });
  m_events->addEvent(Event(EventTypes::StreamInputReady, &m_target));

  EXPECT_EQ(loopWithWatchdog(), 0) << "events were starved by " << ticks << " timer events";
  EXPECT_EQ(handled, 1000);
  EXPECT_GT(ticks, 0);
  m_events->deleteTimer(busy);
}

TEST_F(EventQueueTimerTest, VeryLateTimerWithATinyPeriodCountsWithoutOverflow)
{
  EventQueueTimer *timer = m_events->newTimer(1e-12, &m_target);
  Arch::sleep(0.05);
  Event event;
  ASSERT_TRUE(m_events->getEvent(event, 0.0));
  EXPECT_EQ(timerData(event).m_count, std::numeric_limits<std::uint32_t>::max());
  m_events->deleteTimer(timer);
}

// A timer whose target has ended stops, so that an object made later at the target's address never
// receives it; the handles stay valid for their owner's deleteTimer.
TEST_F(EventQueueTimerTest, TimerOfAFinishedTargetNeverReachesALaterObjectThere)
{
  EventQueueTimer *periodic = m_events->newTimer(0.001, &m_target);
  EventQueueTimer *oneShot = m_events->newOneShotTimer(0.001, &m_target);
  m_events->addHandler(EventTypes::Timer, &m_target, [](const Event &) {});
  m_events->removeHandlers(&m_target);

  // The later object at the same address, with a timer of its own.
  std::vector<EventQueueTimer *> fired;
  EventQueueTimer *own = m_events->newOneShotTimer(0.1, &m_target);
  m_events->addHandler(EventTypes::Timer, &m_target, [&](const Event &event) {
    fired.push_back(timerData(event).m_timer);
    if (timerData(event).m_timer == own) {
      postQuit();
    }
  });

  EXPECT_EQ(loopWithWatchdog(), 0);
  EXPECT_EQ(fired, std::vector<EventQueueTimer *>{own});
  m_events->deleteTimer(periodic);
  m_events->deleteTimer(oneShot);
  m_events->deleteTimer(own);
  m_events->removeHandlers(&m_target);
}

// Handlers registered on a timer's own handle go with it: a timer made later at the same address
// starts without them.
TEST_F(EventQueueTimerTest, DeletingATimerRemovesTheHandlersOnItsHandle)
{
  EventQueueTimer *timer = m_events->newTimer(1.0, nullptr);
  int ran = 0;
  m_events->addHandler(EventTypes::Timer, timer, [&](const Event &) { ++ran; });
  m_events->addHandler(EventTypes::ClientConnected, timer, [&](const Event &) { ++ran; });
  m_events->deleteTimer(timer);

  for (EventTypes type : {EventTypes::Timer, EventTypes::ClientConnected}) {
    EXPECT_FALSE(m_events->dispatchEvent(Event(type, timer)));
  }
  EXPECT_EQ(ran, 0);
}
