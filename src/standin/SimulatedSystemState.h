#pragma once

// The displays, cursor, event taps, run loops, hot keys, power notifications and session of the
// simulated Mac, and the platform objects the layer hands out for them. Private to the stand-in.

#include "SimulatedComputer.h"
#include "platform/macos/sys/Displays.h"
#include "platform/macos/sys/EventTap.h"
#include "platform/macos/sys/HotKeys.h"
#include "platform/macos/sys/SessionFacts.h"
#include "platform/macos/sys/SystemPower.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brimlock::macos::sys {

// A thread's run loop: blocks to perform and the sources it serves. Its own lock, never held
// while a block runs and never taken while the simulator's lock is held by the same caller.
struct RunLoop
{
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> blocks;
  bool woken = false;
  bool running = false;
  bool stopRequested = false;

  // Queues the block and wakes the loop (what a source firing does).
  void fire(std::function<void()> block);
};

struct RunLoopSource
{
  std::weak_ptr<RunLoop> loop; // the loop it was added to
  bool valid = true;
};

struct EventTap
{
  EventTapCallback callback = nullptr;
  void *userInfo = nullptr;
  bool enabled = true;
  bool valid = true;
  RunLoopSourceRef source;
};

struct NotificationPort
{
  PowerCallback callback = nullptr;
  void *refcon = nullptr;
  RunLoopSourceRef source = std::make_shared<RunLoopSource>();
};

struct CarbonHotKey
{
  std::uint32_t keyCode = 0;
  std::uint32_t modifiers = 0;
  EventHotKeyID id;
};

struct RegistryEntry
{
  std::map<std::string, PropertyValue> properties;
  RegistryEntryRef parent;
};

} // namespace brimlock::macos::sys

namespace brimlock::standin {

struct SystemState
{
  // Displays and cursor.
  std::vector<SimulatedDisplay> displays{{1, {0, 0, 1920, 1080}}};
  std::uint32_t mainDisplay = 1;
  bool displayListFails = false;
  std::vector<std::pair<macos::sys::DisplayReconfigurationCallback, void *>> displayCallbacks;
  macos::sys::Point cursor{960, 540};
  int cursorHideCount = 0;
  bool mouseAssociated = true;
  bool setsCursorInBackground = false;
  double suppressionInterval = 0.25;
  std::map<std::uint32_t, std::uint32_t> suppressionFilters;
  std::uint32_t buttonState = 0;
  std::map<std::uint32_t, std::uint32_t> eventCounters;

  // Event taps, most recently created first.
  std::vector<std::weak_ptr<macos::sys::EventTap>> taps;
  bool runLoopSourceCreationFails = false;

  // Hot keys.
  std::vector<std::unique_ptr<macos::sys::CarbonHotKey>> hotKeys;
  bool hotKeysRefused = false;

  // Power.
  std::shared_ptr<macos::sys::NotificationPort> powerPort;
  macos::sys::IoConnect rootPowerPort = 0;
  bool powerRegistrationFails = false;
  std::intptr_t nextPowerNotification = 0x1000;
  std::vector<std::intptr_t> allowedPowerChanges;
  // The declarations, kept with the record (SimulatorState::keepRecord), and how many were made.
  std::vector<std::string> userActivity;
  std::size_t userActivityCount = 0;

  // Session and preferences.
  bool trusted = true;
  bool secureInput = false;
  std::optional<macos::sys::PropertyValue> consoleUsers;
  std::map<int, std::string> processNames{{1, "launchd"}};
  double doubleClickInterval = 0.5;
  int osMajorVersion = 15;
  std::map<std::string, macos::sys::PropertyValue> preferences;
  std::uint32_t processTransform = 0;
};

// Points within the displays: the display holding the point, if any.
const SimulatedDisplay *displayAt(const SystemState &state, macos::sys::Point point);
// Where the cursor ends up when sent to the point: the point itself on a display; else, moving from
// a point on a display, the nearest point of that display; else the nearest point of the nearest
// display.
macos::sys::Point clampToDisplays(const SystemState &state, macos::sys::Point point,
                                  const macos::sys::Point *from = nullptr);

} // namespace brimlock::standin
