#include "standin/audio/SimulatedWorkspace.h"

#include "gui/audio/sys/Workspace.h"

#include <algorithm>
#include <mutex>
#include <vector>

struct brimlock::audio::sys::NotificationObserver
{
  std::string name;
  NotificationBlock block;
};

namespace brimlock::standin {

namespace {

namespace sys = brimlock::audio::sys;

struct Center
{
  std::mutex mutex;
  std::vector<sys::NotificationObserverRef> observers;
};

Center &center()
{
  static Center instance;
  return instance;
}

} // namespace

void SimulatedWorkspace::reset()
{
  std::lock_guard lock(center().mutex);
  center().observers.clear();
}

void SimulatedWorkspace::post(const std::string &name)
{
  std::vector<sys::NotificationObserverRef> observers;
  {
    std::lock_guard lock(center().mutex);
    observers = center().observers;
  }
  for (const sys::NotificationObserverRef &observer : observers) {
    if (observer->name == name) {
      observer->block(name);
    }
  }
}

std::size_t SimulatedWorkspace::observerCount()
{
  std::lock_guard lock(center().mutex);
  return center().observers.size();
}

} // namespace brimlock::standin

namespace brimlock::audio::sys {

NotificationObserverRef workspaceAddObserverOnMainQueue(const std::string &name, NotificationBlock block)
{
  auto observer = std::make_shared<NotificationObserver>(NotificationObserver{name, std::move(block)});
  std::lock_guard lock(standin::center().mutex);
  standin::center().observers.push_back(observer);
  return observer;
}

void workspaceRemoveObserver(const NotificationObserverRef &observer)
{
  std::lock_guard lock(standin::center().mutex);
  auto &observers = standin::center().observers;
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

} // namespace brimlock::audio::sys
