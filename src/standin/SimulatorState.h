#pragma once

// The state of the simulated Mac and the platform objects the layer hands out. Private to the
// stand-in: the platform layer's operations and the control interface both work on it.

#include "SimulatedComputer.h"
#include "SimulatedSystemState.h"
#include "platform/macos/sys/ApplicationEvents.h"
#include "platform/macos/sys/InputSources.h"
#include "platform/macos/sys/Pasteboard.h"
#include "platform/macos/sys/QuartzEvents.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brimlock::macos::sys {

struct KeyLayoutData
{
  struct Output
  {
    std::u16string text;
    std::uint32_t dead = 0; // a dead key: its dead-key state, else 0
  };
  struct Key
  {
    std::array<Output, 4> levels; // plain, Shift, Option, Option+Shift
    bool capsAsShift = false;
  };
  std::array<Key, 128> keys;
};

struct InputSource
{
  std::string id;
  std::string category;
  std::vector<std::string> languages;
  std::shared_ptr<const KeyLayoutData> layout;
  bool selectCapable = true;
  bool asciiCapable = true;
};

struct QuartzEvent
{
  std::uint32_t type = 0;
  std::uint64_t flags = 0;
  std::map<std::uint32_t, std::int64_t> integerFields;
  Point location;
  std::int16_t subtype = 0;
  std::int64_t data1 = 0;
  std::int64_t data2 = 0;
  std::map<std::uint32_t, double> doubleFields;
};

struct PasteboardClient
{
  struct Item
  {
    PasteboardItemID id = 0;
    std::vector<std::pair<std::string, std::string>> flavours;
  };
  std::uint64_t serial = 0;
  std::uint64_t seenChangeCount = 0;
  std::vector<Item> items; // the state at the last synchronisation
};

struct ScreenSaverController
{
};

struct AutoreleasePool
{
};

struct CarbonEvent
{
  std::uint32_t eventClass = 0;
  std::uint32_t eventKind = 0;
  std::optional<ProcessSerialNumber> process;
};

struct CarbonHandler
{
  EventHandlerProc proc = nullptr;
  std::vector<CarbonEventType> types;
  void *userData = nullptr;
};

struct CarbonHandlerCall
{
  std::vector<CarbonHandler> rest; // the handlers still to run, next first
};

} // namespace brimlock::macos::sys

namespace brimlock::standin {

struct SimulatorState
{
  struct Process
  {
    macos::sys::ProcessSerialNumber psn;
    std::string name;
  };

  // Keyboard.
  std::vector<std::shared_ptr<const macos::sys::InputSource>> sources;
  std::set<std::string> enabled;
  std::string currentInput;
  std::string currentLayout;
  std::string lastAsciiLayout;
  bool sourceListFails = false;
  bool selectFails = false;
  std::uint8_t keyboardType = 40;
  std::uint32_t carbonModifiers = 0;
  std::set<std::uint16_t> keysDown;

  // Posting.
  bool hidServiceAvailable = true;
  macos::sys::KernReturn hidPostResult = 0;
  bool keyboardEventCreationFails = false;
  // What reached the system by a posting path or changed the cursor, kept only when a record is
  // asked for, so that a long-running program stays flat: for posted() when a test has reset the
  // Mac (keepRecord), and until the scenario hook has written it out when the process writes a
  // record file (writesRecord).
  bool keepRecord = false;
  std::vector<PostedEvent> posted;
  bool writesRecord = false;
  std::vector<PostedEvent> unwritten;

  // Pasteboard.
  macos::sys::OSStatus pasteboardCreateResult = 0;
  std::vector<macos::sys::PasteboardClient::Item> pasteboardItems;
  std::uint64_t pasteboardChangeCount = 1;
  std::uint64_t pasteboardOwner = 0; // serial of the owning client, 0 another program
  std::uint64_t nextPasteboardSerial = 1;

  // Power.
  bool assertionsRefused = false;
  std::vector<PowerAssertion> assertions;

  // Processes, application events, screen saver.
  std::vector<Process> processes;
  std::uint32_t nextProcess = 100;
  std::vector<std::unique_ptr<macos::sys::CarbonHandler>> handlers;
  std::deque<macos::sys::CarbonEvent> applicationEvents;
  bool screenSaverCanRun = true;
  int openPools = 0;

  // Displays, cursor, event tap, hot keys, power notifications and the session.
  SystemState system;

  // Records the event for whoever asked for a record.
  void record(const PostedEvent &event);
  std::shared_ptr<const macos::sys::InputSource> findSource(const std::string &id) const;
  bool isEnabled(const std::string &id) const { return enabled.count(id) != 0; }
  // Makes the source current as a selection does.
  void select(const macos::sys::InputSource &source);
  const Process *findProcess(const macos::sys::ProcessSerialNumber &psn) const;
  macos::sys::ProcessSerialNumber launch(const std::string &name);
  void terminate(const macos::sys::ProcessSerialNumber &psn);
};

inline constexpr const char *kScreenSaverEngine = "ScreenSaverEngine";

// The simulator's state under its lock; the lock is recursive so that one operation may use
// another.
class LockedState
{
public:
  LockedState();
  SimulatorState *operator->() { return &m_state; }
  SimulatorState &operator*() { return m_state; }

private:
  std::unique_lock<std::recursive_mutex> m_lock;
  SimulatorState &m_state;
};

// The shared layout data of the built-in layouts and of test layouts.
std::shared_ptr<const macos::sys::KeyLayoutData> buildKeyLayout(const std::vector<KeyDefinition> &keys);
std::vector<InputSourceDefinition> builtInInputSources();

} // namespace brimlock::standin
