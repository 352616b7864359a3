#pragma once

#include "runtime/Event.h"
#include "runtime/EventTypes.h"

#include <cstdint>
#include <functional>

class EventQueueTimer;
class IEventQueueBuffer;

// The event queue through which every component of the core communicates.
//
// Threads: addEvent may be called from any thread. loop, getEvent and dispatchEvent run on the
// one loop thread (the core thread), and so do the handlers, except for events posted with
// Event::DeliverImmediately, which are dispatched on the posting thread. Handlers, timers and
// buffers may be changed from any thread; no lock of the queue is held while a handler runs, so
// a handler may post events, add or remove handlers (its own included) and make or delete timers.
class IEventQueue
{
public:
  using Handler = std::function<void(const Event &)>;

  // The data of a Timer event. It belongs to the queue and is valid while the event is handled.
  struct TimerEvent
  {
    EventQueueTimer *m_timer = nullptr;
    std::uint32_t m_count = 0; // whole periods elapsed, at least 1
  };

  virtual ~IEventQueue() = default;

  // Dispatches events until a Quit event is taken; returns the exit code of its ExitEventData,
  // or 0 without one. Events posted before loop starts are dispatched first, in posting order.
  virtual int loop() = 0;

  // Installs a buffer (the queue owns it), or a new SimpleEventQueueBuffer for null. Events
  // held in the old buffer are discarded and released; pending events, timers and handlers stay.
  virtual void adoptBuffer(IEventQueueBuffer *buffer) = 0;

  // Takes the next event or due timer into event; a negative timeout waits without limit.
  // Returns false when the timeout passed without an event.
  virtual bool getEvent(Event &event, double timeout = -1.0) = 0;

  // Calls the handler of (type, target), else that of (Unknown, target). True when one ran.
  virtual bool dispatchEvent(const Event &event) = 0;

  // Posts an event; the queue takes over its data. Unknown, System and Timer events are dropped.
  virtual void addEvent(Event event) = 0;

  // Timers fire Timer events at target, or at the returned handle when target is null. The
  // period must be above zero (std::invalid_argument otherwise).
  virtual EventQueueTimer *newTimer(double seconds, void *target) = 0;
  virtual EventQueueTimer *newOneShotTimer(double seconds, void *target) = 0;
  // Stops the timer and deletes the handle, also after a one-shot timer has fired. Handlers
  // registered on the handle go with it.
  virtual void deleteTimer(EventQueueTimer *timer) = 0;

  // Registers or replaces the handler of (type, target). A handler under Unknown receives every
  // type of the target that has no handler of its own.
  virtual void addHandler(brimlock::EventTypes type, void *target, Handler handler) = 0;
  // Removes one handler; events queued for the target stay, for whoever registers next (a
  // stream handed from one reader to the next keeps its queued input and shutdown).
  virtual void removeHandler(brimlock::EventTypes type, void *target) = 0;
  // Ends the target: removes all its handlers, discards the events still queued for it (other
  // than Quit, releasing their data) and stops the timers that fire at it (their handles stay
  // valid for deleteTimer), so that nothing meant for it reaches a later object at the same
  // address. Every object whose address serves as a target calls it when it is destroyed, once
  // nothing can post for it any more. The order of the remaining events is kept.
  virtual void removeHandlers(void *target) = 0;

  // Blocks until loop has started; throws std::runtime_error after 10 seconds without it.
  virtual void waitForReady() const = 0;

  // The target of events that belong to no component (System events, a reload request).
  virtual void *getSystemTarget() = 0;
};
