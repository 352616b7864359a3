#pragma once

// Opaque handle of a timer of the event queue, made by newTimer or newOneShotTimer and deleted
// only by deleteTimer. Its address is the target of its Timer events when no target was given.
class EventQueueTimer
{
public:
  EventQueueTimer() = default;
  EventQueueTimer(const EventQueueTimer &) = delete;
  EventQueueTimer &operator=(const EventQueueTimer &) = delete;
  virtual ~EventQueueTimer() = default;
};
