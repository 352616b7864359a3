#pragma once

#include "runtime/IEventQueue.h"

#include <vector>

// An event queue that only keeps what is posted to it, and releases the
// payloads when it goes, as the real queue would after dispatch.
class RecordingEventQueue : public IEventQueue
{
public:
  ~RecordingEventQueue() override
  {
    for (const Event &event : m_events) {
      Event::deleteData(event);
    }
  }

  int loop() override { return 0; }
  void adoptBuffer(IEventQueueBuffer *) override {}
  bool getEvent(Event &, double) override { return false; }
  bool dispatchEvent(const Event &) override { return false; }
  void addEvent(Event event) override { m_events.push_back(event); }
  EventQueueTimer *newTimer(double, void *) override { return nullptr; }
  EventQueueTimer *newOneShotTimer(double, void *) override { return nullptr; }
  void deleteTimer(EventQueueTimer *) override {}
  void addHandler(brimlock::EventTypes, void *, Handler) override {}
  void removeHandler(brimlock::EventTypes, void *) override {}
  void removeHandlers(void *) override {}
  void waitForReady() const override {}
  void *getSystemTarget() override { return this; }

  std::vector<Event> m_events;
};
