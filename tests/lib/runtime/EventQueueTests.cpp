#include "EventQueueFixture.h"

#include "runtime/ExitEventData.h"
#include "runtime/SimpleEventQueueBuffer.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <string>
#include <vector>

using brimlock::EventTypes;

// --- order of events --------------------------------------------------------------------------

TEST_F(EventQueueTest, EventsPostedBeforeAndWhileLoopStartsAreDispatchedInPostingOrder)
{
  std::vector<std::uintptr_t> seen;
  m_events->addHandler(EventTypes::ClientConnected, &m_target,
                       [&](const Event &e) { seen.push_back(numberOf(e)); });
  for (std::uintptr_t i = 1; i <= 50; ++i) {
    m_events->addEvent(numbered(EventTypes::ClientConnected, &m_target, i));
  }
  // Posting races with the loop draining its pending list: order must hold either way.
  std::thread poster([&] {
    for (std::uintptr_t i = 51; i <= 100; ++i) {
      m_events->addEvent(numbered(EventTypes::ClientConnected, &m_target, i));
    }
    postQuit();
  });
  std::thread loop([&] { m_events->loop(); });
  poster.join();
  loop.join();

  ASSERT_EQ(seen.size(), 100u);
  for (std::uintptr_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], i + 1);
  }
}

TEST_F(EventQueueTest, QuitPostedBeforeLoopEndsItAfterTheEventsPostedBeforeIt)
{
  PayloadCounter counter;
  std::vector<std::uintptr_t> seen;
  m_events->addHandler(EventTypes::StreamInputReady, &m_target,
                       [&](const Event &e) { seen.push_back(numberOf(e)); });
  m_events->addEvent(numbered(EventTypes::StreamInputReady, &m_target, 1));
  m_events->addEvent(numbered(EventTypes::StreamInputReady, &m_target, 2));
  postQuit();
  m_events->addEvent(counter.make(EventTypes::StreamInputReady, &m_target));

  EXPECT_EQ(m_events->loop(), 0);
  EXPECT_EQ(seen, (std::vector<std::uintptr_t>{1, 2}));

  // The event after Quit was never dispatched; the queue still releases it, once.
  m_events.reset();
  EXPECT_EQ(counter.m_records, 1);
  EXPECT_EQ(counter.m_objects, 1);
}

// --- quit and exit code -----------------------------------------------------------------------

struct ExitCase
{
  const char *name;
  EventData *(*makeData)();
  int expected;
};

void PrintTo(const ExitCase &c, std::ostream *os)
{
  *os << c.name;
}

class EventQueueExitTest : public EventQueueTest, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(EventQueueExitTest, LoopReturnsTheCodeOfTheQuitEvent)
{
  m_events->addEvent(Event(EventTypes::Quit, nullptr, nullptr, Event::NoFlags, GetParam().makeData()));
  EXPECT_EQ(m_events->loop(), GetParam().expected);
}

// A data object that is not an ExitEventData carries no code.
class OtherData : public EventData
{
};

INSTANTIATE_TEST_SUITE_P(
    Codes, EventQueueExitTest,
    ::testing::Values(ExitCase{"NoData", [] { return static_cast<EventData *>(nullptr); }, 0},
                      ExitCase{"Code1", [] { return static_cast<EventData *>(new ExitEventData(1)); }, 1},
                      ExitCase{"Code3", [] { return static_cast<EventData *>(new ExitEventData(3)); }, 3},
                      ExitCase{"Negative", [] { return static_cast<EventData *>(new ExitEventData(-2)); },
                               -2},
                      ExitCase{"OtherData", [] { return static_cast<EventData *>(new OtherData); }, 0}),
    [](const ::testing::TestParamInfo<ExitCase> &info) { return info.param.name; });

// --- posting the queue's own types ------------------------------------------------------------

class EventQueueOwnTypeTest : public EventQueueTest, public ::testing::WithParamInterface<EventTypes>
{
};

TEST_P(EventQueueOwnTypeTest, PostingIsWithoutEffectAndReleasesNothing)
{
  PayloadCounter counter;
  int caught = 0;
  m_events->addHandler(EventTypes::Unknown, &m_target, [&](const Event &) { ++caught; });
  const Event events[] = {counter.make(GetParam(), &m_target),
                          counter.make(GetParam(), &m_target, Event::DeliverImmediately)};
  for (const Event &event : events) {
    m_events->addEvent(event);
  }
  postQuit();

  EXPECT_EQ(m_events->loop(), 0);
  EXPECT_EQ(caught, 0);
  EXPECT_EQ(counter.m_records, 0);
  EXPECT_EQ(counter.m_objects, 0);
  for (const Event &event : events) {
    CountingRecord::release(event.getData());
    delete event.getDataObject();
  }
}

INSTANTIATE_TEST_SUITE_P(Types, EventQueueOwnTypeTest,
                         ::testing::Values(EventTypes::Unknown, EventTypes::System, EventTypes::Timer));

// --- DeliverImmediately -----------------------------------------------------------------------

TEST_F(EventQueueTest, DeliverImmediatelyDispatchesOnThePostingThreadBeforeAddEventReturns)
{
  PayloadCounter counter;
  std::thread::id handledOn;
  int handled = 0;
  m_events->addHandler(EventTypes::ServerToggleComputer, &m_target, [&](const Event &) {
    handledOn = std::this_thread::get_id();
    ++handled;
    EXPECT_EQ(counter.m_records, 0) << "released before the handler ran";
  });

  // The loop is not running: without the flag the event would wait in the pending list.
  std::thread poster([&] {
    m_events->addEvent(counter.make(EventTypes::ServerToggleComputer, &m_target, Event::DeliverImmediately));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
  });
  poster.join();

  EXPECT_EQ(counter.m_records, 1);
  EXPECT_EQ(counter.m_objects, 1);
}

TEST_F(EventQueueTest, DeliverImmediatelyWithDontFreeDataLeavesThePayloadToTheHandler)
{
  PayloadCounter counter;
  m_events->addHandler(EventTypes::ServerToggleComputer, &m_target, [](const Event &e) {
    CountingRecord::release(e.getData());
    delete e.getDataObject();
  });
  m_events->addEvent(counter.make(EventTypes::ServerToggleComputer, &m_target,
                                  Event::DeliverImmediately | Event::DontFreeData));
  EXPECT_EQ(counter.m_records, 1);
  EXPECT_EQ(counter.m_objects, 1);
}

// --- handler lookup ---------------------------------------------------------------------------

// Which handlers are registered on the target, and who receives a ClientConnected event for it.
struct HandlerCase
{
  const char *name;
  bool specific;
  bool catchAll;
  bool otherType;
  bool otherTarget;
  const char *expected; // "" when no handler runs
};

void PrintTo(const HandlerCase &c, std::ostream *os)
{
  *os << c.name;
}

class EventQueueHandlerTest : public EventQueueTest, public ::testing::WithParamInterface<HandlerCase>
{
};

TEST_P(EventQueueHandlerTest, SpecificHandlerComesBeforeTheUnknownCatchAll)
{
  const HandlerCase &c = GetParam();
  int otherTarget = 0;
  std::string ran;
  auto record = [&ran](const char *name) { return [&ran, name](const Event &) { ran = name; }; };
  if (c.specific) {
    m_events->addHandler(EventTypes::ClientConnected, &m_target, record("specific"));
  }
  if (c.catchAll) {
    m_events->addHandler(EventTypes::Unknown, &m_target, record("catchAll"));
  }
  if (c.otherType) {
    m_events->addHandler(EventTypes::ClientDisconnected, &m_target, record("otherType"));
  }
  if (c.otherTarget) {
    m_events->addHandler(EventTypes::ClientConnected, &otherTarget, record("otherTarget"));
    m_events->addHandler(EventTypes::Unknown, &otherTarget, record("otherTarget"));
  }

  const bool dispatched = m_events->dispatchEvent(Event(EventTypes::ClientConnected, &m_target));
  EXPECT_EQ(ran, c.expected);
  EXPECT_EQ(dispatched, !std::string(c.expected).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lookup, EventQueueHandlerTest,
    ::testing::Values(HandlerCase{"SpecificOnly", true, false, false, false, "specific"},
                      HandlerCase{"SpecificBeatsCatchAll", true, true, true, true, "specific"},
                      HandlerCase{"CatchAllTakesUnhandledType", false, true, true, true, "catchAll"},
                      HandlerCase{"OtherTypeOnly", false, false, true, false, ""},
                      HandlerCase{"OtherTargetOnly", false, false, false, true, ""},
                      HandlerCase{"Nothing", false, false, false, false, ""}),
    [](const ::testing::TestParamInfo<HandlerCase> &info) { return info.param.name; });

TEST_F(EventQueueTest, AddHandlerReplacesAndRemoveHandlerFallsBackToTheCatchAll)
{
  std::string ran;
  m_events->addHandler(EventTypes::ClientConnected, &m_target, [&](const Event &) { ran = "first"; });
  m_events->addHandler(EventTypes::ClientConnected, &m_target, [&](const Event &) { ran = "second"; });
  m_events->addHandler(EventTypes::Unknown, &m_target, [&](const Event &) { ran = "catchAll"; });
  const Event event(EventTypes::ClientConnected, &m_target);

  EXPECT_TRUE(m_events->dispatchEvent(event));
  EXPECT_EQ(ran, "second");

  m_events->removeHandler(EventTypes::ClientDisconnected, &m_target); // not registered: no effect
  m_events->removeHandler(EventTypes::ClientConnected, nullptr);
  m_events->removeHandler(EventTypes::ClientConnected, &m_target);
  EXPECT_TRUE(m_events->dispatchEvent(event));
  EXPECT_EQ(ran, "catchAll");

  m_events->removeHandlers(&m_target);
  ran.clear();
  EXPECT_FALSE(m_events->dispatchEvent(event));
  EXPECT_EQ(ran, "");
}

TEST_F(EventQueueTest, HandlersMayChangeHandlersAndPostEventsWhileTheyRun)
{
  std::vector<std::string> ran;
  m_events->addHandler(EventTypes::ClientConnected, &m_target, [&](const Event &) {
    ran.push_back("once");
    m_events->removeHandler(EventTypes::ClientConnected, &m_target);
    m_events->addHandler(EventTypes::ClientDisconnected, &m_target, [&](const Event &) {
      ran.push_back("next");
      m_events->removeHandlers(&m_target);
      postQuit();
    });
    m_events->addEvent(Event(EventTypes::ClientConnected, &m_target));
    m_events->addEvent(Event(EventTypes::ClientDisconnected, &m_target));
  });
  m_events->addEvent(Event(EventTypes::ClientConnected, &m_target));

  EXPECT_EQ(loopWithWatchdog(), 0);
  EXPECT_EQ(ran, (std::vector<std::string>{"once", "next"}));
}

// --- payloads released exactly once -----------------------------------------------------------

// How an event carrying counted payloads leaves the queue, and whether the queue releases it.
struct ReleaseCase
{
  const char *name;
  std::uint32_t flags;
  bool handled;
  bool queueReleases;
};

void PrintTo(const ReleaseCase &c, std::ostream *os)
{
  *os << c.name;
}

class EventQueueReleaseTest : public EventQueueTest, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P(EventQueueReleaseTest, PayloadIsReleasedOnceByTheQueueOrLeftToTheHandler)
{
  const ReleaseCase &c = GetParam();
  PayloadCounter counter;
  Event kept;
  int handled = 0;
  if (c.handled) {
    m_events->addHandler(EventTypes::KeyStateKeyDown, &m_target, [&](const Event &e) {
      ++handled;
      kept = e;
    });
  }
  m_events->addEvent(counter.make(EventTypes::KeyStateKeyDown, &m_target, c.flags));
  postQuit();
  EXPECT_EQ(m_events->loop(), 0);
  m_events.reset();

  EXPECT_EQ(handled, c.handled ? 1 : 0);
  EXPECT_EQ(counter.m_records, c.queueReleases ? 1 : 0);
  EXPECT_EQ(counter.m_objects, c.queueReleases ? 1 : 0);
  if (!c.queueReleases) {
    CountingRecord::release(kept.getData());
    delete kept.getDataObject();
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, EventQueueReleaseTest,
                         ::testing::Values(ReleaseCase{"Handled", Event::NoFlags, true, true},
                                           ReleaseCase{"WithoutHandler", Event::NoFlags, false, true},
                                           ReleaseCase{"Immediately", Event::DeliverImmediately, true, true},
                                           ReleaseCase{"ImmediatelyWithoutHandler", Event::DeliverImmediately,
                                                       false, true},
                                           ReleaseCase{"DontFreeData", Event::DontFreeData, true, false}),
                         [](const ::testing::TestParamInfo<ReleaseCase> &info) { return info.param.name; });

TEST_F(EventQueueTest, QuitDataIsReleasedAfterItsCodeIsRead)
{
  std::atomic<int> deleted{0};
  // An exit-code object that also counts its release.
  class CountingExit : public ExitEventData
  {
  public:
    explicit CountingExit(std::atomic<int> &deleted) : ExitEventData(5), m_deleted(deleted) {}
    ~CountingExit() override { ++m_deleted; }

  private:
    std::atomic<int> &m_deleted;
  };
  m_events->addEvent(Event(EventTypes::Quit, nullptr, nullptr, Event::NoFlags, new CountingExit(deleted)));
  EXPECT_EQ(m_events->loop(), 5);
  EXPECT_EQ(deleted, 1);
}

TEST_F(EventQueueTest, PayloadIsReleasedWhenTheHandlerThrows)
{
  PayloadCounter counter;
  m_events->addHandler(EventTypes::StreamInputReady, &m_target,
                       [](const Event &) { throw std::runtime_error("handler failed"); });
  m_events->addEvent(counter.make(EventTypes::StreamInputReady, &m_target));
  EXPECT_THROW(m_events->loop(), std::runtime_error);
  EXPECT_EQ(counter.m_records, 1);
  EXPECT_EQ(counter.m_objects, 1);
}

TEST_F(EventQueueTest, PlainRecordsAreFreedAsBlocksOfTheCHeap)
{
  // Without a release operation the data is freed with free(); ASan reports a mismatch or leak.
  m_events->addHandler(EventTypes::PrimaryWheel, &m_target, [](const Event &) {});
  m_events->addEvent(Event(EventTypes::PrimaryWheel, &m_target, std::malloc(8)));
  m_events->addEvent(Event(EventTypes::ClipboardGrabbed, &m_target, std::malloc(8)));
  postQuit();
  EXPECT_EQ(m_events->loop(), 0);
}

// --- buffers ----------------------------------------------------------------------------------

// A buffer that refuses ids while asked to, and otherwise behaves like the default one.
class RefusingBuffer : public SimpleEventQueueBuffer
{
public:
  bool addEvent(std::uint32_t id) override { return !m_refuse && SimpleEventQueueBuffer::addEvent(id); }

  bool m_refuse = false;
};

TEST_F(EventQueueTest, EventRefusedByTheBufferIsReleasedAndNeverDispatched)
{
  PayloadCounter counter;
  auto *buffer = new RefusingBuffer;
  m_events->adoptBuffer(buffer);
  int refusedHandled = 0;
  m_events->addHandler(EventTypes::StreamInputReady, &m_target, [&](const Event &) { ++refusedHandled; });
  m_events->addHandler(EventTypes::ClientConnected, &m_target, [&](const Event &) {
    buffer->m_refuse = true;
    for (int i = 0; i < 3; ++i) {
      m_events->addEvent(counter.make(EventTypes::StreamInputReady, &m_target));
    }
    EXPECT_EQ(counter.m_records, 3);
    EXPECT_EQ(counter.m_objects, 3);
    buffer->m_refuse = false;
    postQuit();
  });
  m_events->addEvent(Event(EventTypes::ClientConnected, &m_target));

  EXPECT_EQ(loopWithWatchdog(), 0);
  EXPECT_EQ(refusedHandled, 0);
}

TEST_F(EventQueueTest, AdoptBufferDiscardsBufferedEventsButKeepsPendingOnesAndHandlers)
{
  PayloadCounter counter;
  int discardedHandled = 0;
  int pendingHandled = 0;
  m_events->addHandler(EventTypes::StreamInputReady, &m_target, [&](const Event &) { ++discardedHandled; });
  m_events->addHandler(EventTypes::ClientConnected, &m_target, [&](const Event &) {
    if (++pendingHandled < 2) {
      return;
    }
    // On the loop thread, with three events waiting in the buffer.
    for (int i = 0; i < 3; ++i) {
      m_events->addEvent(counter.make(EventTypes::StreamInputReady, &m_target));
    }
    m_events->adoptBuffer(nullptr);
    EXPECT_EQ(counter.m_records, 3);
    EXPECT_EQ(counter.m_objects, 3);
    postQuit();
  });
  m_events->addEvent(Event(EventTypes::ClientConnected, &m_target));
  m_events->adoptBuffer(new SimpleEventQueueBuffer); // before loop: pending events stay
  m_events->addEvent(Event(EventTypes::ClientConnected, &m_target));

  EXPECT_EQ(loopWithWatchdog(), 0);
  EXPECT_EQ(pendingHandled, 2);
  EXPECT_EQ(discardedHandled, 0);
}

// --- finished targets ---------------------------------------------------------------------------

// An object that receives numbered events at its own address and ends its target when destroyed,
// as the components do. Built in place so that a test can put a new one where an old one was.
class Receiver
{
public:
  Receiver(IEventQueue &events, char name, std::vector<std::string> &log) : m_events(events)
  {
    m_events.addHandler(EventTypes::ClientConnected, this, [&log, name](const Event &event) {
      log.push_back(name + std::to_string(reinterpret_cast<std::uintptr_t>(event.getData())));
    });
  }
  Receiver(const Receiver &) = delete;
  Receiver &operator=(const Receiver &) = delete;
  ~Receiver() { m_events.removeHandlers(this); }

private:
  IEventQueue &m_events;
};

// Where the events of the finished target wait when it ends: in the pending list (before loop
// starts) or in the buffer (posted by a handler while the loop runs).
struct ReuseCase
{
  const char *name;
  bool whileLooping;
};

void PrintTo(const ReuseCase &c, std::ostream *os)
{
  *os << c.name;
}

class EventQueueReuseTest : public EventQueueTest, public ::testing::WithParamInterface<ReuseCase>
{
};

TEST_P(EventQueueReuseTest, EventsOfAFinishedTargetNeverReachALaterObjectAtTheSameAddress)
{
  PayloadCounter counter;
  std::vector<std::string> log;
  alignas(Receiver) unsigned char place[sizeof(Receiver)];
  Receiver *first = new (place) Receiver(*m_events, 'a', log);
  Receiver other(*m_events, 'o', log);

  auto churn = [&] {
    m_events->addEvent(numbered(EventTypes::ClientConnected, first, 1));
    m_events->addEvent(numbered(EventTypes::ClientConnected, &other, 1));
    m_events->addEvent(counter.make(EventTypes::ClientConnected, first));
    m_events->addEvent(numbered(EventTypes::ClientConnected, &other, 2));
    first->~Receiver();
    // The same address again, for an object that knows nothing of the first one.
    Receiver *second = new (place) Receiver(*m_events, 'b', log);
    ASSERT_EQ(static_cast<void *>(second), static_cast<void *>(first));
    m_events->addEvent(numbered(EventTypes::ClientConnected, second, 3));
    m_events->addEvent(numbered(EventTypes::ClientConnected, &other, 3));
    postQuit();
  };
  if (GetParam().whileLooping) {
    m_events->addHandler(EventTypes::ClientDisconnected, &m_target, [&](const Event &) { churn(); });
    m_events->addEvent(Event(EventTypes::ClientDisconnected, &m_target));
  } else {
    churn();
  }

  EXPECT_EQ(loopWithWatchdog(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"o1", "o2", "b3", "o3"}));
  // The discarded event's payload was released, once.
  EXPECT_EQ(counter.m_records, 1);
  EXPECT_EQ(counter.m_objects, 1);
  std::launder(reinterpret_cast<Receiver *>(place))->~Receiver();
}

INSTANTIATE_TEST_SUITE_P(Queue, EventQueueReuseTest,
                         ::testing::Values(ReuseCase{"BeforeLoopStarts", false},
                                           ReuseCase{"WhileLooping", true}),
                         [](const ::testing::TestParamInfo<ReuseCase> &info) { return info.param.name; });

TEST_F(EventQueueTest, RemovingSingleHandlersKeepsTheQueuedEventsForTheNextReader)
{
  std::vector<std::string> ran;
  m_events->addHandler(EventTypes::StreamInputReady, &m_target, [&](const Event &) {
    ran.push_back("first");
    // Hands the target over: what is queued behind this event is the next reader's.
    m_events->removeHandler(EventTypes::StreamInputReady, &m_target);
    m_events->removeHandler(EventTypes::StreamInputShutdown, &m_target);
    m_events->addHandler(EventTypes::StreamInputReady, &m_target,
                         [&](const Event &) { ran.push_back("ready"); });
    m_events->addHandler(EventTypes::StreamInputShutdown, &m_target, [&](const Event &) {
      ran.push_back("shutdown");
      postQuit();
    });
  });
  m_events->addHandler(EventTypes::StreamInputShutdown, &m_target,
                       [&](const Event &) { ran.push_back("lost"); });
  for (EventTypes type :
       {EventTypes::StreamInputReady, EventTypes::StreamInputReady, EventTypes::StreamInputShutdown}) {
    m_events->addEvent(Event(type, &m_target));
  }

  EXPECT_EQ(loopWithWatchdog(), 0);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "ready", "shutdown"}));
}

// Quit has no target of its own: it belongs to the loop and stays when the null target ends.
TEST_F(EventQueueTest, QuitOutlivesTheTargetsThatEnd)
{
  postQuit();
  m_events->removeHandlers(nullptr);
  EXPECT_EQ(loopWithWatchdog(), 0);
}

// --- many posting threads ---------------------------------------------------------------------

TEST_F(EventQueueTest, ManyThreadsPostingAtOnceLoseAndDuplicateNothing)
{
  constexpr std::uintptr_t Threads = 4;
  constexpr std::uintptr_t PerThread = 20000;
  PayloadCounter counter;
  std::vector<std::vector<std::uintptr_t>> seen(Threads);
  m_events->addHandler(EventTypes::StreamInputReady, &m_target, [&](const Event &e) {
    const std::uintptr_t n = numberOf(e);
    seen[n / PerThread].push_back(n % PerThread);
  });
  m_events->addHandler(EventTypes::StreamOutputFlushed, &m_target, [](const Event &) {});

  std::thread loop([&] { EXPECT_EQ(m_events->loop(), 0); });
  std::vector<std::thread> posters;
  for (std::uintptr_t t = 0; t < Threads; ++t) {
    posters.emplace_back([&, t] {
      for (std::uintptr_t i = 0; i < PerThread; ++i) {
        m_events->addEvent(numbered(EventTypes::StreamInputReady, &m_target, t * PerThread + i));
        m_events->addEvent(counter.make(EventTypes::StreamOutputFlushed, &m_target));
      }
    });
  }
  for (auto &poster : posters) {
    poster.join();
  }
  postQuit();
  loop.join();

  for (std::uintptr_t t = 0; t < Threads; ++t) {
    ASSERT_EQ(seen[t].size(), PerThread) << "thread " << t;
    for (std::uintptr_t i = 0; i < PerThread; ++i) {
      ASSERT_EQ(seen[t][i], i) << "thread " << t << ": events of one thread arrive in posting order";
    }
  }
  EXPECT_EQ(counter.m_records, static_cast<int>(Threads * PerThread));
  EXPECT_EQ(counter.m_objects, static_cast<int>(Threads * PerThread));
}

// --- readiness and signals --------------------------------------------------------------------

TEST_F(EventQueueTest, WaitForReadyReturnsOnceLoopHasStarted)
{
  std::thread loop([&] { m_events->loop(); });
  m_events->waitForReady();
  const double start = Arch::time();
  m_events->waitForReady();
  EXPECT_LT(Arch::time() - start, 2.0);
  postQuit();
  loop.join();
}

TEST_F(EventQueueTest, WaitForReadyGivesUpAfterTenSecondsWithoutLoop)
{
  const double start = Arch::time();
  try {
    m_events->waitForReady();
    FAIL() << "waitForReady returned without a loop";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "event queue is not ready within 10 sec");
  }
  EXPECT_GE(Arch::time() - start, 9.9);
}

class EventQueueSignalTest : public EventQueueTest,
                             public ::testing::WithParamInterface<IArchMultithread::ThreadSignal>
{
};

TEST_P(EventQueueSignalTest, InterruptAndTerminateEndTheLoopWithCodeZero)
{
  std::thread loop([&] { EXPECT_EQ(m_events->loop(), 0); });
  m_events->waitForReady();
  Arch::getInstance()->raiseSignal(GetParam());
  loop.join();
}

INSTANTIATE_TEST_SUITE_P(Signals, EventQueueSignalTest,
                         ::testing::Values(IArchMultithread::Interrupt, IArchMultithread::Terminate));

TEST_F(EventQueueTest, SystemTargetIsStableAndDistinct)
{
  void *target = m_events->getSystemTarget();
  EXPECT_NE(target, nullptr);
  EXPECT_EQ(target, m_events->getSystemTarget());
  EventQueue other;
  EXPECT_NE(target, other.getSystemTarget());
}
