#pragma once

#include "runtime/CondVarBase.h"
#include "runtime/IArchMultithread.h"
#include "runtime/IEventQueue.h"
#include "runtime/Mutex.h"
#include "runtime/PriorityQueue.h"
#include "runtime/Stopwatch.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

// The core program's event queue. The application makes one and passes it to every component.
//
// The queue keeps the events in its own table and hands only their 32-bit ids to the adopted
// IEventQueueBuffer, which does the waiting. Events posted before loop starts wait in a pending
// list and reach the buffer, oldest first, before any event posted later.
//
// Timers are served on every pass of getEvent, taking turns with queued events, so a steady flow
// of events cannot hold back keep-alive and retry timers, and a timer that is always due cannot
// hold back the events.
//
// Targets are addresses, and a later object may get the address of one that is gone. A target
// ends with removeHandlers: its queued events are then marked discarded in the table (their ids
// stay in the buffer, which is never searched, and are skipped when they come up), its pending
// events are dropped and its timers stop, so nothing meant for it reaches the next object there.
//
// While it exists the queue handles the interrupt and terminate signals by posting Quit.
//
// Locks, in the order they are taken: the ready lock (ready flag, pending list), the queue mutex
// (everything else), the buffer's own lock. None is held while a handler runs or a payload is
// released.
class EventQueue : public IEventQueue
{
public:
  EventQueue();
  EventQueue(const EventQueue &) = delete;
  EventQueue &operator=(const EventQueue &) = delete;
  ~EventQueue() override;

  int loop() override;
  // Call it on the loop thread, or before loop starts.
  void adoptBuffer(IEventQueueBuffer *buffer) override;
  bool getEvent(Event &event, double timeout = -1.0) override;
  bool dispatchEvent(const Event &event) override;
  void addEvent(Event event) override;
  EventQueueTimer *newTimer(double seconds, void *target) override;
  EventQueueTimer *newOneShotTimer(double seconds, void *target) override;
  void deleteTimer(EventQueueTimer *timer) override;
  void addHandler(brimlock::EventTypes type, void *target, Handler handler) override;
  void removeHandler(brimlock::EventTypes type, void *target) override;
  void removeHandlers(void *target) override;
  void waitForReady() const override;
  void *getSystemTarget() override;

private:
  // One armed timer: its period and the time at which it is next due, on the queue's clock.
  class Timer
  {
  public:
    Timer(EventQueueTimer *timer, double period, double due, void *target, bool oneShot);

    EventQueueTimer *getTimer() const { return m_timer; }
    void *getTarget() const { return m_target; }
    bool isOneShot() const { return m_oneShot; }
    double getTimeLeft(double now) const { return m_due - now; }
    // Whole periods elapsed at now: 1 plus the number of periods the expiry is late.
    std::uint32_t getCount(double now) const;
    // Re-arms a full period after now; lateness is reported by the count, not carried over.
    void reset(double now) { m_due = now + m_period; }

    bool operator<(const Timer &other) const { return m_due < other.m_due; }

  private:
    EventQueueTimer *m_timer;
    double m_period;
    double m_due;
    void *m_target;
    bool m_oneShot;
  };

  EventQueueTimer *addTimer(double seconds, void *target, bool oneShot);
  void addEventToBuffer(Event event);
  // Takes the event out of the table (an empty event for an id not in it); false when it had been
  // discarded, its id only waiting to come out of the buffer.
  bool takeEvent(std::uint32_t id, Event &event);
  bool hasTimerExpired(Event &event);
  double getNextTimerTimeout();
  Handler findHandler(brimlock::EventTypes type, void *target) const;
  static void interrupt(IArchMultithread::ThreadSignal signal, void *queue);

  char m_systemTarget = 0;

  mutable Mutex m_mutex;
  std::unique_ptr<IEventQueueBuffer> m_buffer;
  // Buffers replaced by adoptBuffer, kept until the queue ends: a poster hands its id to the
  // buffer it found when it stored the event, after releasing m_mutex.
  std::vector<std::unique_ptr<IEventQueueBuffer>> m_retiredBuffers;
  std::map<std::uint32_t, Event> m_events;
  std::vector<std::uint32_t> m_oldEventIDs;
  Stopwatch m_time;
  // The live timer handles, which the queue owns; keyed by address for deleteTimer.
  std::map<EventQueueTimer *, std::unique_ptr<EventQueueTimer>> m_timers;
  PriorityQueue<Timer> m_timerQueue;
  TimerEvent m_timerEvent;
  std::map<void *, std::map<brimlock::EventTypes, Handler>> m_handlers;

  mutable Mutex m_readyMutex;
  mutable CondVarBase m_readyCondVar;
  bool m_ready = false;
  std::deque<Event> m_pending;

  // Loop thread only: whether the last event taken was a timer's.
  bool m_timerServedLast = false;
};
