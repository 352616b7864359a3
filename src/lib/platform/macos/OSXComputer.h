#pragma once

#include "computer/PlatformComputer.h"
#include "platform/macos/OSXClipboard.h"
#include "platform/macos/OSXPowerManager.h"
#include "platform/macos/sys/ApplicationEvents.h"
#include "platform/macos/sys/Displays.h"
#include "platform/macos/sys/EventTap.h"
#include "platform/macos/sys/HotKeys.h"
#include "platform/macos/sys/SystemPower.h"
#include "runtime/CondVar.h"
#include "runtime/EventTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Event;
class EventQueueTimer;
class Mutex;
class OSXKeyState;
class OSXScreenSaver;
class Thread;

// The macOS back end of the local computer: the server's capturing computer (isPrimary) or a
// client's injecting one.
//
// Owns its key state, the pasteboard clipboard, the screen-saver watcher, the idle-sleep
// assertion, the power thread (sleep and wake notices) and, while enabled, the Quartz event tap
// with the thread that runs it. Every event it posts has the object itself as target:
// KeyStateKeyDown/Up/Repeat, PrimaryButtonDown/Up, PrimaryMotionOnPrimary/OnSecondary,
// PrimaryWheel, PrimaryHotKeyDown/Up, ComputerShapeChanged, ComputerSuspend, ComputerResume,
// ComputerConfirmSleep and ClipboardGrabbed; on a loss of accessibility trust it posts Quit with
// exit code 1.
//
// Threads:
// - The core thread builds and destroys it and calls every operation of the interfaces.
// - The event-tap thread (one per enabled period) runs the capture callback. It only classifies
//   events, decides whether to swallow them, posts motion, buttons, wheel and key hot keys (from
//   an immutable snapshot of the hot-key table) and hands raw key, flag and media records to the
//   core thread (ComputerCapturedInput), which runs all key-state work in order. The on-this-
//   computer flag, the cursor position and the captured modifier mask are atomics; the display
//   shape is guarded by its own lock. Deferred warps run on this thread.
// - The main thread delivers the display reconfiguration callback and the user-session handler,
//   which only post events and refresh the shape.
// - The power thread runs the power callback, which only posts events and answers the system.
class OSXComputer : public PlatformComputer
{
public:
  // Wheel deltas from a peer beyond this many units per axis are cut to it.
  static constexpr std::int32_t kMaxWheelDelta = 120 * 100;

  // keyboardLayouts: the language codes of the enabled keyboard layouts, for the key state.
  // Throws DisplayInvalidException ("failed to initialize computer shape") without displays, and,
  // for the server without accessibility trust, std::runtime_error; nothing stays registered.
  OSXComputer(IEventQueue *events, bool isPrimary, bool languageSync,
              std::vector<std::string> keyboardLayouts);
  OSXComputer(const OSXComputer &) = delete;
  OSXComputer &operator=(const OSXComputer &) = delete;
  ~OSXComputer() override;

  // IComputer.
  void *getEventTarget() const override;
  bool getClipboard(ClipboardID id, IClipboard *clipboard) const override;
  void getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const override;
  void getCursorPos(int32_t &x, int32_t &y) const override;

  // IPrimaryComputer.
  void reconfigure(uint32_t activeSides) override;
  uint32_t activeSides() override;
  // From the core thread while the tap runs, the warp is carried out later on the tap thread.
  void warpCursor(int32_t x, int32_t y) override;
  uint32_t registerHotKey(KeyID key, KeyModifierMask mask) override;
  void unregisterHotKey(uint32_t id) override;
  void fakeInputBegin() override {}
  void fakeInputEnd() override {}
  int32_t getJumpZoneSize() const override { return 1; }
  bool isAnyMouseButtonDown(uint32_t &buttonID) const override;
  void getCursorCenter(int32_t &x, int32_t &y) const override;

  // ISecondaryComputer.
  void fakeMouseButton(ButtonID id, bool press) override;
  void fakeMouseMove(int32_t x, int32_t y) override;
  void fakeMouseRelativeMove(int32_t dx, int32_t dy) const override;
  // Carries the part of a delta below a whole line over to the next call, per axis.
  void fakeMouseWheel(Coordinate delta) const override;

  // IPlatformComputer.
  void enable() override;
  void disable() override;
  void enter() override;
  bool canLeave() override { return true; }
  void leave() override;
  bool setClipboard(ClipboardID id, const IClipboard *clipboard) override;
  void checkClipboards() override;
  void openScreensaver(bool notify) override;
  void closeScreensaver() override;
  void screensaver(bool activate) override;
  void resetOptions() override {}
  void setOptions(const OptionsList &) override {}
  void setSequenceNumber(uint32_t sequenceNumber) override { m_sequenceNumber = sequenceNumber; }
  std::string getSecureInputApp() const override;
  bool isPrimary() const override { return m_isPrimary; }
  void handleSystemEvent(const Event &) override {}

  // PlatformComputer.
  void updateButtons() override;
  IKeyState *getKeyState() const override;

  // The button permutation between mac button numbers plus 1 and ButtonID (its own inverse):
  // 1 left, 2 right (3), 3 middle (2), 4 and 5; anything else 0.
  static ButtonID mapMacButtonToBrimlock(std::uint16_t button);
  static std::uint16_t mapBrimlockButtonToMac(ButtonID button);
  // A captured wheel delta in units of 120 per line, scaled by the user's scroll preference.
  static std::int32_t mapScrollWheelToBrimlock(std::int64_t delta);

private:
  struct Shape
  {
    int32_t x = 0, y = 0, width = 0, height = 0, centerX = 0, centerY = 0;
  };
  struct HotKeyItem
  {
    brimlock::macos::sys::EventHotKeyRef ref = nullptr;
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    bool operator<(const HotKeyItem &other) const;
  };
  // Key hot keys by key code and Carbon modifiers; replaced, never changed, once published.
  using HotKeyPairs = std::map<HotKeyItem, std::uint32_t>;
  class MouseButtonState
  {
  public:
    bool test(std::uint32_t index) const { return (m_bits >> index) & 1U; }
    void set(std::uint32_t index, bool down);
    void reset() { m_bits = 0; }
    void overwrite(std::uint32_t mask) { m_bits = mask & 0x3FU; }
    bool any() const { return m_bits != 0; }
    int getFirstButtonDown() const;

  private:
    std::uint32_t m_bits = 0;
  };
  class CapturedInput;

  // Set-up and tear-down.
  void unregisterSystemCallbacks();
  void tapThread(std::promise<void> *started);
  void stopPowerThread();

  // Displays, sessions, power.
  bool updateComputerShape();
  Shape shape() const;
  static void displayReconfigurationCallback(brimlock::macos::sys::DisplayID display, std::uint32_t flags,
                                             void *userInfo);
  static brimlock::macos::sys::OSStatus userSwitchCallback(brimlock::macos::sys::CarbonHandlerCall *call,
                                                           const brimlock::macos::sys::CarbonEvent *event,
                                                           void *userInfo);
  void watchSystemPowerThread(void *);
  static void powerChangeCallback(void *refcon, brimlock::macos::sys::IoObject service,
                                  std::uint32_t messageType, std::intptr_t messageArgument);
  void handlePowerChangeRequest(std::uint32_t messageType, std::intptr_t messageArgument);
  void handleConfirmSleep(const Event &event);
  void checkAccessibility();
  void quitUntrusted();
  static int getSecureInputEventPID();
  void publishHotKeys();

  // Capture (event-tap thread).
  static brimlock::macos::sys::EventRef handleCGInputEvent(brimlock::macos::sys::EventTapProxy proxy,
                                                           std::uint32_t type,
                                                           const brimlock::macos::sys::EventRef &event,
                                                           void *userInfo);
  static brimlock::macos::sys::EventRef
  handleCGInputEventSecondary(brimlock::macos::sys::EventTapProxy proxy, std::uint32_t type,
                              const brimlock::macos::sys::EventRef &event, void *userInfo);
  bool onMouseMove(const brimlock::macos::sys::EventRef &event);
  void onMouseButton(bool pressed, std::uint16_t button);
  void onWheel(const brimlock::macos::sys::EventRef &event);
  bool onKeyHotKey(const brimlock::macos::sys::EventRef &event);
  void handOver(const brimlock::macos::sys::EventRef &event, bool media);
  void post(brimlock::EventTypes type, void *data = nullptr);

  // Capture (core thread).
  void handleCapturedInput(const Event &event);
  void onKey(const brimlock::macos::sys::EventRef &event);
  void onFlagsChanged(const brimlock::macos::sys::EventRef &event);
  void onMediaKey(const brimlock::macos::sys::EventRef &event);

  // Injection and cursor.
  void postMouseEvent(brimlock::macos::sys::Point &point) const;
  void constructMouseButtonEventMap();
  void showCursor();
  void hideCursor();
  void setCursor(std::int32_t x, std::int32_t y) const;
  void cursor(std::int32_t &x, std::int32_t &y) const;
  std::int32_t scrollLines(double &carry, std::int32_t delta, bool invert, double scale) const;

  const bool m_isPrimary;
  std::atomic<bool> m_onComputer;
  brimlock::macos::sys::DisplayID m_mainDisplay = 0;
  uint32_t m_activeSides = 0;
  mutable std::mutex m_shapeMutex;
  Shape m_shape;
  // x in the high half, y in the low half: one atomic value so that readers never see a torn pair.
  mutable std::atomic<std::uint64_t> m_cursor{0};
  mutable std::atomic<bool> m_cursorKnown{false};
  mutable std::uint32_t m_mouseEventNumber = 0;
  MouseButtonState m_buttonState;
  std::array<std::map<int, std::uint32_t>, 6> m_buttonEventTypes;
  std::unique_ptr<OSXKeyState> m_keyState;
  OSXClipboard m_clipboard;
  std::uint32_t m_sequenceNumber = 0;
  std::unique_ptr<OSXScreenSaver> m_screenSaver;
  bool m_screenSaverNotify = false;
  EventQueueTimer *m_clipboardTimer = nullptr;
  EventQueueTimer *m_trustTimer = nullptr;
  brimlock::macos::sys::EventHandlerRef m_sessionHandler = nullptr;
  bool m_displayCallbackRegistered = false;
  std::unique_ptr<Mutex> m_powerMutex;
  std::unique_ptr<Thread> m_powerThread;
  std::unique_ptr<CondVar<bool>> m_powerThreadReady;
  brimlock::macos::sys::RunLoopRef m_powerRunLoop;
  brimlock::macos::sys::IoConnect m_powerPort = 0;
  bool m_powerStopRequested = false;
  brimlock::macos::sys::IOPMAssertionID m_userActivity = 0;
  std::map<std::uint32_t, HotKeyItem> m_hotKeys;
  std::vector<std::uint32_t> m_freeHotKeyIds;
  std::map<KeyModifierMask, std::uint32_t> m_modifierHotKeys;
  std::uint32_t m_activeModifierHotKey = 0;
  KeyModifierMask m_activeModifierMask = 0;
  HotKeyPairs m_hotKeyByPair;
  // Swapped by the core thread, copied by the tap thread; the lock is held only for that.
  mutable std::mutex m_hotKeySnapshotMutex;
  std::shared_ptr<const HotKeyPairs> m_hotKeySnapshot;
  // The key state's active modifiers after the last captured input the core thread handled.
  std::atomic<KeyModifierMask> m_capturedModifiers{0};
  brimlock::macos::sys::MachPortRef m_tapPort;
  brimlock::macos::sys::RunLoopSourceRef m_tapSource;
  std::thread m_tapThread;
  std::thread::id m_tapThreadId;
  brimlock::macos::sys::RunLoopRef m_tapRunLoop;
  double m_lastClickTime = 0;
  std::int32_t m_clickCount = 1;
  std::int32_t m_clickOriginX = 0;
  std::int32_t m_clickOriginY = 0;
  mutable std::array<double, 2> m_wheelCarry{0, 0};
  IEventQueue *m_events;
  OSXPowerManager m_powerManager;
};
