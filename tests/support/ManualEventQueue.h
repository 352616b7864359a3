#pragma once

// An event queue for tests that dispatches only when told to: posted events
// wait until dispatchAll() (or dispatchNext()), on the calling thread, so a
// test controls exactly when stream events reach their handlers. Events posted
// while dispatching are dispatched in the same dispatchAll(). Timers are not
// supported. Header-only: links against the runtime of the program using it.

#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/IEventQueueBuffer.h"

#include <deque>
#include <map>
#include <stdexcept>
#include <utility>

class ManualEventQueue : public IEventQueue
{
public:
  ~ManualEventQueue() override
  {
    for (const Event &event : m_events) {
      Event::deleteData(event);
    }
  }

  // Dispatches one posted event; false when none is waiting.
  bool dispatchNext()
  {
    if (m_events.empty()) {
      return false;
    }
    const Event event = m_events.front();
    m_events.pop_front();
    dispatchEvent(event);
    Event::deleteData(event);
    return true;
  }

  void dispatchAll()
  {
    while (dispatchNext()) {
    }
  }

  std::size_t pending() const { return m_events.size(); }

  int loop() override
  {
    while (!m_events.empty()) {
      const Event event = m_events.front();
      m_events.pop_front();
      if (event.getType() == brimlock::EventTypes::Quit) {
        Event::deleteData(event);
        return 0;
      }
      dispatchEvent(event);
      Event::deleteData(event);
    }
    return 0;
  }
  void adoptBuffer(IEventQueueBuffer *buffer) override { delete buffer; }
  bool getEvent(Event &event, double) override
  {
    if (m_events.empty()) {
      return false;
    }
    event = m_events.front();
    m_events.pop_front();
    return true;
  }
  bool dispatchEvent(const Event &event) override
  {
    Handler handler = find(event.getType(), event.getTarget());
    if (!handler) {
      handler = find(brimlock::EventTypes::Unknown, event.getTarget());
    }
    if (!handler) {
      return false;
    }
    handler(event);
    return true;
  }
  void addEvent(Event event) override
  {
    switch (event.getType()) {
    case brimlock::EventTypes::Unknown:
    case brimlock::EventTypes::System:
    case brimlock::EventTypes::Timer:
      return;
    default:
      break;
    }
    if ((event.getFlags() & Event::DeliverImmediately) != 0) {
      dispatchEvent(event);
      Event::deleteData(event);
      return;
    }
    m_events.push_back(event);
  }
  EventQueueTimer *newTimer(double, void *) override { throw std::logic_error("no timers here"); }
  EventQueueTimer *newOneShotTimer(double, void *) override { throw std::logic_error("no timers here"); }
  void deleteTimer(EventQueueTimer *) override {}
  void addHandler(brimlock::EventTypes type, void *target, Handler handler) override
  {
    m_handlers[target][type] = std::move(handler);
  }
  void removeHandler(brimlock::EventTypes type, void *target) override
  {
    auto found = m_handlers.find(target);
    if (found != m_handlers.end()) {
      found->second.erase(type);
      if (found->second.empty()) {
        m_handlers.erase(found);
      }
    }
  }
  // The target is finished: its queued events go too, as in the real queue.
  void removeHandlers(void *target) override
  {
    m_handlers.erase(target);
    for (auto it = m_events.begin(); it != m_events.end();) {
      if (it->getTarget() == target && it->getType() != brimlock::EventTypes::Quit) {
        Event::deleteData(*it);
        it = m_events.erase(it);
      } else {
        ++it;
      }
    }
  }
  void waitForReady() const override {}
  void *getSystemTarget() override { return &m_systemTarget; }

private:
  Handler find(brimlock::EventTypes type, void *target) const
  {
    const auto forTarget = m_handlers.find(target);
    if (forTarget == m_handlers.end()) {
      return Handler();
    }
    const auto forType = forTarget->second.find(type);
    return forType == forTarget->second.end() ? Handler() : forType->second;
  }

  std::deque<Event> m_events;
  std::map<void *, std::map<brimlock::EventTypes, Handler>> m_handlers;
  int m_systemTarget = 0;
};
