#include "runtime/EventQueue.h"

#include "runtime/Arch.h"
#include "runtime/AutoReleasePool.h"
#include "runtime/EventQueueTimer.h"
#include "runtime/ExitEventData.h"
#include "runtime/IEventQueueBuffer.h"
#include "runtime/Lock.h"
#include "runtime/Log.h"
#include "runtime/SimpleEventQueueBuffer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

using brimlock::EventTypes;

namespace {

// Releases an event's payload when it leaves scope, also when its handler throws.
class ReleaseGuard
{
public:
  explicit ReleaseGuard(const Event &event) : m_event(event) {}
  ReleaseGuard(const ReleaseGuard &) = delete;
  ReleaseGuard &operator=(const ReleaseGuard &) = delete;
  ~ReleaseGuard() { Event::deleteData(m_event); }

private:
  const Event &m_event;
};

bool isQueueOwnType(EventTypes type)
{
  return type == EventTypes::Unknown || type == EventTypes::System || type == EventTypes::Timer;
}

// An event of a finished target, taken out of the queue. Quit is addressed to the loop, not to a
// target, and always stays.
bool belongsTo(const Event &event, void *target)
{
  return event.getTarget() == target && event.getType() != EventTypes::Quit;
}

// The mark left in the event table for an event discarded while its id is still in the buffer.
// No posted event is Unknown (addEvent drops them), so the mark cannot be mistaken for one.
bool isDiscarded(const Event &event)
{
  return event.getType() == EventTypes::Unknown;
}

} // namespace

EventQueue::Timer::Timer(EventQueueTimer *timer, double period, double due, void *target, bool oneShot)
    : m_timer(timer), m_period(period), m_due(due), m_target(target), m_oneShot(oneShot)
{
}

std::uint32_t EventQueue::Timer::getCount(double now) const
{
  // A timer noticed very late with a tiny period could count beyond 32 bits.
  const double count = (m_period - getTimeLeft(now)) / m_period;
  return static_cast<std::uint32_t>(std::min(count, double(std::numeric_limits<std::uint32_t>::max())));
}

EventQueue::EventQueue() : m_buffer(std::make_unique<SimpleEventQueueBuffer>()), m_readyCondVar(&m_readyMutex)
{
  Arch::getInstance()->setSignalHandler(IArchMultithread::Interrupt, &EventQueue::interrupt, this);
  Arch::getInstance()->setSignalHandler(IArchMultithread::Terminate, &EventQueue::interrupt, this);
}

EventQueue::~EventQueue()
{
  Arch::getInstance()->setSignalHandler(IArchMultithread::Interrupt, nullptr, nullptr);
  Arch::getInstance()->setSignalHandler(IArchMultithread::Terminate, nullptr, nullptr);

  // Events that were never dispatched still own their payloads.
  for (const auto &[id, event] : m_events) {
    Event::deleteData(event);
  }
  for (const Event &event : m_pending) {
    Event::deleteData(event);
  }
}

void EventQueue::interrupt(IArchMultithread::ThreadSignal, void *queue)
{
  static_cast<EventQueue *>(queue)->addEvent(Event(EventTypes::Quit));
}

int EventQueue::loop()
{
  m_buffer->init();
  {
    Lock lock(&m_readyMutex);
    m_ready = true;
    m_readyCondVar.broadcast();
    Log::getInstance()->print(nullptr, 0, "%z4event queue is ready");
    while (!m_pending.empty()) {
      Log::getInstance()->print(nullptr, 0, "%z4add pending events to buffer");
      Event event = m_pending.front();
      m_pending.pop_front();
      addEventToBuffer(event);
    }
  }

  Event event;
  getEvent(event);
  while (event.getType() != EventTypes::Quit) {
    {
      ReleaseGuard release(event);
      dispatchEvent(event);
    }
    getEvent(event);
  }

  // Quit is not dispatched, but its data object is still the queue's to release.
  ReleaseGuard release(event);
  if (auto *exit = dynamic_cast<ExitEventData *>(event.getDataObject())) {
    return exit->getExitCode();
  }
  return 0;
}

void EventQueue::adoptBuffer(IEventQueueBuffer *buffer)
{
  std::map<std::uint32_t, Event> discarded;
  {
    Lock lock(&m_mutex);
    Log::getInstance()->print(nullptr, 0, "%z4adopting new buffer");
    if (!m_events.empty()) {
      Log::getInstance()->print(nullptr, 0, "%z4discarding %d event(s)", static_cast<int>(m_events.size()));
    }
    discarded.swap(m_events);
    m_oldEventIDs.clear();
    m_retiredBuffers.push_back(std::move(m_buffer));
    m_buffer.reset(buffer != nullptr ? buffer : new SimpleEventQueueBuffer);
  }
  for (const auto &[id, event] : discarded) {
    Event::deleteData(event);
  }
}

bool EventQueue::getEvent(Event &event, double timeout)
{
  Stopwatch timer(true);
  for (;;) {
    const bool bufferEmpty = m_buffer->isEmpty();
    if ((bufferEmpty || !m_timerServedLast) && hasTimerExpired(event)) {
      m_timerServedLast = true;
      return true;
    }
    m_timerServedLast = false;

    if (bufferEmpty) {
      double timeLeft = -1.0;
      if (timeout >= 0.0) {
        timeLeft = timeout - timer.getTime();
        if (timeLeft <= 0.0) {
          return false;
        }
      }
      double wait = getNextTimerTimeout();
      if (timeout >= 0.0 && (wait < 0.0 || wait >= timeLeft)) {
        wait = timeLeft;
      }
      m_buffer->waitForEvent(wait);
      continue;
    }

    std::uint32_t id = 0;
    switch (m_buffer->getEvent(event, id)) {
    case IEventQueueBuffer::User: {
      Lock lock(&m_mutex);
      if (!takeEvent(id, event)) {
        continue;
      }
      return true;
    }
    case IEventQueueBuffer::System:
      return true;
    case IEventQueueBuffer::None:
      if (timeout < 0.0) {
        continue;
      }
      return false;
    }
  }
}

bool EventQueue::dispatchEvent(const Event &event)
{
  return brimlock::runInAutoReleasePool([this, &event] {
    const Handler handler = findHandler(event.getType(), event.getTarget());
    if (!handler) {
      return false;
    }
    handler(event);
    return true;
  });
}

EventQueue::Handler EventQueue::findHandler(EventTypes type, void *target) const
{
  Lock lock(&m_mutex);
  const auto handlers = m_handlers.find(target);
  if (handlers == m_handlers.end()) {
    return {};
  }
  auto handler = handlers->second.find(type);
  if (handler == handlers->second.end()) {
    handler = handlers->second.find(EventTypes::Unknown);
  }
  return handler != handlers->second.end() ? handler->second : Handler();
}

void EventQueue::addEvent(Event event)
{
  if (isQueueOwnType(event.getType())) {
    return;
  }
  if ((event.getFlags() & Event::DeliverImmediately) != 0) {
    ReleaseGuard release(event);
    dispatchEvent(event);
    return;
  }
  {
    Lock lock(&m_readyMutex);
    if (!m_ready) {
      m_pending.push_back(event);
      return;
    }
  }
  addEventToBuffer(event);
}

void EventQueue::addEventToBuffer(Event event)
{
  std::uint32_t id = 0;
  IEventQueueBuffer *buffer = nullptr;
  {
    Lock lock(&m_mutex);
    // Ids in use and free ids always make up 0 .. n-1, so a new id never collides.
    id = static_cast<std::uint32_t>(m_events.size());
    if (!m_oldEventIDs.empty()) {
      id = m_oldEventIDs.back();
      m_oldEventIDs.pop_back();
    }
    m_events.emplace(id, event);
    buffer = m_buffer.get();
  }
  // The id goes to the buffer once the table's lock is released: the buffer wakes the loop, which
  // takes the event out of the table at once and would otherwise sleep again on that lock.
  if (buffer->addEvent(id)) {
    return;
  }
  {
    Lock lock(&m_mutex);
    if (buffer != m_buffer.get()) {
      // Adopting a new buffer meanwhile dropped the event with the others.
      return;
    }
    takeEvent(id, event);
  }
  Event::deleteData(event);
}

bool EventQueue::takeEvent(std::uint32_t id, Event &event)
{
  const auto it = m_events.find(id);
  if (it == m_events.end()) {
    event = Event();
    return true;
  }
  event = it->second;
  m_events.erase(it);
  m_oldEventIDs.push_back(id);
  return !isDiscarded(event);
}

EventQueueTimer *EventQueue::newTimer(double seconds, void *target)
{
  return addTimer(seconds, target, false);
}

EventQueueTimer *EventQueue::newOneShotTimer(double seconds, void *target)
{
  return addTimer(seconds, target, true);
}

EventQueueTimer *EventQueue::addTimer(double seconds, void *target, bool oneShot)
{
  // A period of zero or less would make every pass a timer pass and its count a division by zero.
  if (!(seconds > 0.0)) {
    throw std::invalid_argument("timer period must be greater than zero");
  }
  auto owned = std::make_unique<EventQueueTimer>();
  EventQueueTimer *timer = owned.get();
  Lock lock(&m_mutex);
  m_timers.emplace(timer, std::move(owned));
  m_timerQueue.push(
      Timer(timer, seconds, m_time.getTime() + seconds, target != nullptr ? target : timer, oneShot));
  return timer;
}

void EventQueue::deleteTimer(EventQueueTimer *timer)
{
  // Destroyed once the lock is released.
  std::unique_ptr<EventQueueTimer> deleted;
  {
    Lock lock(&m_mutex);
    // Only live handles are deleted: deleting the same handle again does nothing.
    auto found = m_timers.find(timer);
    if (found == m_timers.end()) {
      return;
    }
    deleted = std::move(found->second);
    m_timers.erase(found);
    m_timerQueue.removeFirst([timer](const Timer &entry) { return entry.getTimer() == timer; });
    // The handle is a target of its own: a later timer made at the same address must not find
    // the handlers registered for this one.
    m_handlers.erase(timer);
  }
}

bool EventQueue::hasTimerExpired(Event &event)
{
  Lock lock(&m_mutex);
  if (m_timerQueue.empty()) {
    return false;
  }
  const double now = m_time.getTime();
  if (m_timerQueue.top().getTimeLeft(now) > 0.0) {
    return false;
  }
  Timer timer = m_timerQueue.pop();
  m_timerEvent.m_timer = timer.getTimer();
  m_timerEvent.m_count = timer.getCount(now);
  event = Event(EventTypes::Timer, timer.getTarget(), &m_timerEvent);
  if (!timer.isOneShot()) {
    timer.reset(now);
    m_timerQueue.push(timer);
  }
  return true;
}

double EventQueue::getNextTimerTimeout()
{
  Lock lock(&m_mutex);
  if (m_timerQueue.empty()) {
    return -1.0;
  }
  return std::max(0.0, m_timerQueue.top().getTimeLeft(m_time.getTime()));
}

void EventQueue::addHandler(EventTypes type, void *target, Handler handler)
{
  Lock lock(&m_mutex);
  m_handlers[target][type] = std::move(handler);
}

void EventQueue::removeHandler(EventTypes type, void *target)
{
  Lock lock(&m_mutex);
  const auto handlers = m_handlers.find(target);
  if (handlers == m_handlers.end()) {
    return;
  }
  handlers->second.erase(type);
  if (handlers->second.empty()) {
    m_handlers.erase(handlers);
  }
}

void EventQueue::removeHandlers(void *target)
{
  // The target is finished. What is still queued for it goes with its handlers, and its timers
  // stop, so none of it can reach a later object that registers at the same address. The ids of
  // discarded events stay taken until the buffer hands them out, so the order of the others holds.
  std::vector<Event> discarded;
  {
    Lock ready(&m_readyMutex);
    const auto kept = std::stable_partition(m_pending.begin(), m_pending.end(), [target](const Event &event) {
      return !belongsTo(event, target);
    });
    discarded.assign(kept, m_pending.end());
    m_pending.erase(kept, m_pending.end());

    Lock lock(&m_mutex);
    m_handlers.erase(target);
    for (auto &[id, event] : m_events) {
      if (belongsTo(event, target)) {
        discarded.push_back(event);
        event = Event();
      }
    }
    m_timerQueue.removeAll([target](const Timer &entry) { return entry.getTarget() == target; });
  }
  for (const Event &event : discarded) {
    Event::deleteData(event);
  }
}

void EventQueue::waitForReady() const
{
  const double deadline = Arch::time() + 10.0;
  Lock lock(&m_readyMutex);
  while (!m_ready) {
    if (Arch::time() > deadline) {
      throw std::runtime_error("event queue is not ready within 10 sec");
    }
    m_readyCondVar.wait(-1.0);
  }
}

void *EventQueue::getSystemTarget()
{
  return &m_systemTarget;
}
