#pragma once

// The simulated Mac behind the macOS platform layer, and its control interface for tests.
//
// One simulated computer exists per process. The platform layer's operations (the
// brimlock::macos::sys functions) act on it as the real operating system would, and a test
// drives it through this class: it arranges what the system would present (keyboard layouts,
// the keys held, the pasteboard written by another program, processes that start and end) and
// reads what the code under test did to it (every event posted, in order, power assertions,
// the screen saver's state). Nothing of the system's own code includes this header.
//
// Every operation is thread-safe. Carbon application events are queued and delivered to their
// handlers only when the test runs dispatchApplicationEvents, as a turn of the main thread's
// run loop would.

#include "platform/macos/sys/ApplicationEvents.h"
#include "platform/macos/sys/Displays.h"
#include "platform/macos/sys/HidPosting.h"
#include "platform/macos/sys/QuartzEvents.h"
#include "platform/macos/sys/SessionFacts.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brimlock::standin {

// One key of a hand-written keyboard layout: what it types with no modifier, with Shift, with
// Option and with Option and Shift, as UTF-8. "<dead grave>", "<dead acute>",
// "<dead circumflex>", "<dead tilde>" and "<dead diaeresis>" make the key a dead key at that
// level; an empty text types nothing. Caps Lock acts as Shift on keys whose shifted text is the
// capital of their plain letter; Control with a Latin letter types its control character.
struct KeyDefinition
{
  std::uint16_t virtualKey = 0;
  std::string plain;
  std::string shift;
  std::string option;
  std::string optionShift;
};

// An installed input source.
struct InputSourceDefinition
{
  std::string id;
  std::vector<std::string> languages;
  // The keys of its layout on top of the keys every layout shares (Return, Tab, Space, the keypad
  // and the navigation keys); hasLayout false makes an input method without layout data.
  std::vector<KeyDefinition> keys;
  bool hasLayout = true;
  bool enabled = true;
  bool selectCapable = true;
  bool asciiCapable = true;
};

// One event that reached the system by a posting path, or a change of the cursor by a call, in
// the order they arrived.
struct PostedEvent
{
  enum class Path { Hid, Quartz, Warp, HideCursor, ShowCursor };
  Path path = Path::Quartz;
  std::uint32_t type = 0;
  std::uint16_t keyCode = 0;
  std::uint64_t flags = 0;
  std::uint32_t options = 0; // the HID path's posting options
  std::int16_t subtype = 0;  // system-defined events
  std::int64_t data1 = 0;
  std::int64_t data2 = 0;
  // Mouse and wheel events (and the point of a warp).
  double x = 0;
  double y = 0;
  std::int64_t button = 0;
  std::int64_t clickState = 0;
  std::int64_t eventNumber = 0;
  std::int64_t deltaX = 0;
  std::int64_t deltaY = 0;
  double doubleDeltaX = 0;
  double doubleDeltaY = 0;
  std::int64_t wheel1 = 0;
  std::int64_t wheel2 = 0;
  std::thread::id thread; // the calling thread of a cursor change
  // When it was posted, on the machine-wide steady clock (comparable between processes).
  std::chrono::steady_clock::time_point postedAt = std::chrono::steady_clock::now();
};

struct SimulatedDisplay
{
  std::uint32_t id = 0;
  macos::sys::Rect bounds;
};

struct PowerAssertion
{
  std::uint32_t id = 0;
  std::string type;
  std::uint32_t level = 0;
  std::string name;
  bool released = false;
};

class SimulatedComputer
{
public:
  static SimulatedComputer &instance();

  // Back to a freshly started Mac: the built-in input sources (US, French, German and Russian
  // layouts enabled in that order, US selected, and a Japanese input method without layout
  // data installed but disabled), no keys or modifiers held, the HID service present, an empty
  // pasteboard, no assertions, the screen saver allowed and not running, nothing posted. From
  // then on the Mac keeps a record of everything posted and every cursor change and user-activity
  // declaration for the accessors below; a Mac that was never reset (a program's) keeps none.
  void reset();

  // Keyboard.
  static const char *const kUS;
  static const char *const kFrench;
  static const char *const kGerman;
  static const char *const kRussian;
  static const char *const kJapaneseInputMethod;
  void addInputSource(const InputSourceDefinition &definition);
  void setInputSourceEnabled(const std::string &id, bool enabled);
  // As the user would pick it from the menu.
  void selectInputSource(const std::string &id);
  // The system reports no current keyboard input source (as it can with none enabled).
  void clearCurrentInputSource();
  std::string currentKeyboardLayoutID() const;
  std::string currentKeyboardInputSourceID() const;
  // While set, listing the input sources fails as the system can.
  void setInputSourceListFails(bool fails);
  void setSelectFails(bool fails);
  void setCurrentKeyModifiers(std::uint32_t carbonModifiers);
  void setKeysDown(const std::set<std::uint16_t> &virtualKeys);
  // A keyboard event as the event tap would see it.
  macos::sys::EventRef makeKeyboardEvent(std::uint32_t type, std::uint16_t virtualKey, std::uint64_t flags,
                                         bool autorepeat = false) const;

  // Posting. Without the HID system service neither a lookup nor a post through an open
  // connection succeeds.
  void setHidServiceAvailable(bool available);
  // The result every HID post gives from now on (0 posts).
  void setHidPostResult(macos::sys::KernReturn result);
  void setKeyboardEventCreationFails(bool fails);
  std::vector<PostedEvent> posted() const;
  void clearPosted();

  // Pasteboard (the general clipboard).
  void setPasteboardCreateResult(macos::sys::OSStatus result);
  // Another program clears the pasteboard and puts one item with these flavours on it.
  void writePasteboardAsOtherProgram(const std::vector<std::pair<std::string, std::string>> &flavours);
  // The flavours of the pasteboard's first item, in the order they were put.
  std::vector<std::pair<std::string, std::string>> pasteboardFlavours() const;
  std::uint64_t pasteboardChangeCount() const;

  // Power assertions.
  void setPowerAssertionsRefused(bool refused);
  std::vector<PowerAssertion> powerAssertions() const;

  // Processes, application events and the screen saver.
  macos::sys::ProcessSerialNumber launchProcess(const std::string &name);
  void terminateProcess(const macos::sys::ProcessSerialNumber &psn);
  // An application event of the kind, with or without a process parameter.
  void queueApplicationEvent(std::uint32_t kind, std::optional<macos::sys::ProcessSerialNumber> psn);
  // Delivers the queued application events to their handlers on the calling thread.
  void dispatchApplicationEvents();
  // The system starts the screen saver after idle time, if it may run; true when it started.
  bool idleStartsScreenSaver();
  bool screenSaverCanRun() const;
  bool screenSaverRunning() const;
  int openAutoreleasePools() const;

  // Displays (a freshly started Mac has one, 1920 x 1080 at the origin, id 1, the main display)
  // and the cursor (at that display's centre, visible, associated with the mouse).
  // Changes the displays as the system would and calls the reconfiguration callbacks on the
  // calling thread (standing for the main thread): once with the begin flag, then once per
  // display of the new list with the flags.
  void reconfigureDisplays(const std::vector<SimulatedDisplay> &displays, std::uint32_t mainDisplay,
                           std::uint32_t flags);
  // Calls the reconfiguration callbacks once for the display with the flags, changing nothing.
  void notifyDisplayReconfigured(std::uint32_t display, std::uint32_t flags);
  std::size_t displayCallbackCount() const;
  void setDisplayListFails(bool fails);
  macos::sys::Point cursorPosition() const;
  void setCursorPosition(macos::sys::Point point);
  bool cursorVisible() const;
  bool mouseAssociated() const;
  bool setsCursorInBackground() const;
  double localEventsSuppressionInterval() const;
  std::map<std::uint32_t, std::uint32_t> localEventsFilters() const;
  // Carbon's mouse-button state (bit n: button n + 1) and the HID system's event counters.
  void setMouseButtonsDown(std::uint32_t buttons);
  void setEventCounter(std::uint32_t eventType, std::uint32_t count);

  // The input stream. Mouse events of the motion types move the cursor by their deltas while
  // mouse and cursor are associated, and carry the cursor's location; the cursor stops at the
  // nearest point of the displays, as a warp's does. Presses and releases fed change the
  // mouse-button state, and a motion while a button is held reaches the taps as a drag.
  enum class InputOutcome { Passed, Swallowed };
  macos::sys::EventRef makeMouseEvent(std::uint32_t type, std::int64_t dx = 0, std::int64_t dy = 0,
                                      std::int64_t buttonNumber = 0) const;
  macos::sys::EventRef makeScrollEvent(std::int64_t axis1, std::int64_t axis2) const;
  // Hands the event to the enabled event taps, newest first, on their run loops' threads, and
  // waits until they have decided; an event no tap sees passes.
  InputOutcome feedInput(const macos::sys::EventRef &event);
  // Input that comes faster than the taps take it: the events reach the system in order and are
  // queued for the taps together, instead of each waiting for the taps' decision on the one before.
  // Waits until the taps have decided on all of them; the outcomes are in the events' order.
  std::vector<InputOutcome> feedInputs(const std::vector<macos::sys::EventRef> &events);
  // The system switches the newest tap off for a slow callback and tells it so; waits until the
  // tap's callback has run. False when there is no tap in a run loop.
  bool timeOutEventTap();
  bool eventTapEnabled() const;
  std::size_t liveEventTaps() const;
  void setRunLoopSourceCreationFails(bool fails);

  // Accessibility, secure input and preferences.
  void setAccessibilityTrusted(bool trusted);
  // Secure input, held by the process with the pid as the registry names it (none: no entry).
  void setSecureInput(bool enabled, std::optional<int> pid);
  // The raw "IOConsoleUsers" registry property, for malformed entries.
  void setConsoleUsersProperty(std::optional<macos::sys::PropertyValue> value);
  void setProcessName(int pid, const std::string &name);
  void setDoubleClickInterval(double seconds);
  void setOperatingSystemMajorVersion(int major);
  void setPreference(const std::string &key, std::optional<macos::sys::PropertyValue> value);

  // Hot keys: the key code and Carbon modifiers of every registered one, in registration order.
  void setHotKeysRefused(bool refused);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> registeredHotKeys() const;

  // Power notifications: each sends the message to the registered callback on its run loop's
  // thread and returns the notification id (0 when nothing is registered).
  void setPowerRegistrationFails(bool fails);
  bool powerNotificationsRegistered() const;
  std::intptr_t systemWillSleep();
  std::intptr_t systemDidWake();
  std::vector<std::intptr_t> allowedPowerChanges() const;
  std::vector<std::string> userActivityDeclarations() const;

  // The last state given to TransformProcessType, 0 when it was never called.
  std::uint32_t lastProcessTransform() const;

  // Queues a user-session event (kEventSystemUserSessionActivated or ...Deactivated).
  void queueUserSessionEvent(std::uint32_t kind);

private:
  SimulatedComputer();
};

} // namespace brimlock::standin
