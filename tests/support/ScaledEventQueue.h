#pragma once
// An event queue for tests that shortens long timers: the test checks that a
// time limit was asked for as it should be and lets it pass in a fraction of
// the time.

#include "runtime/EventQueue.h"
#include "runtime/EventQueueTimer.h"

#include <vector>

// Timers of at least m_scaledFrom seconds run for m_scale times the period
// asked for; every period asked for is recorded.
class ScaledEventQueue : public EventQueue
{
public:
  struct TimerRequest
  {
    double m_seconds;
    void *m_target;
    bool m_oneShot;
    EventQueueTimer *m_timer;
  };

  EventQueueTimer *newTimer(double seconds, void *target) override
  {
    EventQueueTimer *timer = EventQueue::newTimer(scaled(seconds), target);
    m_requests.push_back({seconds, target, false, timer});
    return timer;
  }
  EventQueueTimer *newOneShotTimer(double seconds, void *target) override
  {
    EventQueueTimer *timer = EventQueue::newOneShotTimer(scaled(seconds), target);
    m_requests.push_back({seconds, target, true, timer});
    return timer;
  }

  // The periods of the timers asked for with this target (or, for null, the
  // timers that are their own target), in order.
  std::vector<double> periodsFor(void *target, bool oneShot) const
  {
    std::vector<double> periods;
    for (const TimerRequest &request : m_requests) {
      if (request.m_oneShot == oneShot && request.m_target == target) {
        periods.push_back(request.m_seconds);
      }
    }
    return periods;
  }
  void forgetRequests() { m_requests.clear(); }

  double scaled(double seconds) const { return seconds >= m_scaledFrom ? seconds * m_scale : seconds; }

  double m_scale = 1.0;
  double m_scaledFrom = 0.0;
  std::vector<TimerRequest> m_requests;
};
