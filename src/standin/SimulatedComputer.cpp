#include "SimulatedComputer.h"

#include "ScenarioHook.h"
#include "SimulatorState.h"

#include <algorithm>

namespace brimlock::standin {

namespace {

std::recursive_mutex g_mutex;
SimulatorState g_state;
bool g_started = false;

void addSource(SimulatorState &state, const InputSourceDefinition &definition)
{
  auto source = std::make_shared<macos::sys::InputSource>();
  source->id = definition.id;
  source->category = macos::sys::kTISCategoryKeyboardInputSource;
  source->languages = definition.languages;
  if (definition.hasLayout) {
    source->layout = buildKeyLayout(definition.keys);
  }
  source->selectCapable = definition.selectCapable;
  source->asciiCapable = definition.asciiCapable;
  state.sources.push_back(source);
  if (definition.enabled) {
    state.enabled.insert(definition.id);
  }
}

// A freshly started Mac.
void start(SimulatorState &state)
{
  state = SimulatorState();
  for (const InputSourceDefinition &definition : builtInInputSources()) {
    addSource(state, definition);
  }
  state.select(*state.findSource(SimulatedComputer::kUS));
  state.processes.push_back({{0, 1}, "loginwindow"});
  state.processes.push_back({{0, 2}, "Finder"});
  g_started = true;
  applyScenarioHook(state);
}

bool samePsn(const macos::sys::ProcessSerialNumber &a, const macos::sys::ProcessSerialNumber &b)
{
  return a.highLongOfPSN == b.highLongOfPSN && a.lowLongOfPSN == b.lowLongOfPSN;
}

} // namespace

LockedState::LockedState() : m_lock(g_mutex), m_state(g_state)
{
  if (!g_started) {
    start(m_state);
  }
}

void SimulatorState::record(const PostedEvent &event)
{
  if (keepRecord) {
    posted.push_back(event);
  }
  if (writesRecord) {
    unwritten.push_back(event);
  }
}

std::shared_ptr<const macos::sys::InputSource> SimulatorState::findSource(const std::string &id) const
{
  for (const auto &source : sources) {
    if (source->id == id) {
      return source;
    }
  }
  return nullptr;
}

void SimulatorState::select(const macos::sys::InputSource &source)
{
  currentInput = source.id;
  if (source.layout) {
    currentLayout = source.id;
    if (source.asciiCapable) {
      lastAsciiLayout = source.id;
    }
  }
}

const SimulatorState::Process *SimulatorState::findProcess(const macos::sys::ProcessSerialNumber &psn) const
{
  for (const Process &process : processes) {
    if (samePsn(process.psn, psn)) {
      return &process;
    }
  }
  return nullptr;
}

macos::sys::ProcessSerialNumber SimulatorState::launch(const std::string &name)
{
  const macos::sys::ProcessSerialNumber psn{0, nextProcess++};
  processes.push_back({psn, name});
  applicationEvents.push_back({macos::sys::kEventClassApplication, macos::sys::kEventAppLaunched, psn});
  return psn;
}

void SimulatorState::terminate(const macos::sys::ProcessSerialNumber &psn)
{
  const auto found = std::find_if(processes.begin(), processes.end(),
                                  [&](const Process &process) { return samePsn(process.psn, psn); });
  if (found == processes.end()) {
    return;
  }
  processes.erase(found);
  applicationEvents.push_back({macos::sys::kEventClassApplication, macos::sys::kEventAppTerminated, psn});
}

const char *const SimulatedComputer::kUS = "com.apple.keylayout.US";
const char *const SimulatedComputer::kFrench = "com.apple.keylayout.French";
const char *const SimulatedComputer::kGerman = "com.apple.keylayout.German";
const char *const SimulatedComputer::kRussian = "com.apple.keylayout.Russian";
const char *const SimulatedComputer::kJapaneseInputMethod =
    "com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese";

SimulatedComputer::SimulatedComputer() = default;

SimulatedComputer &SimulatedComputer::instance()
{
  static SimulatedComputer s_instance;
  return s_instance;
}

void SimulatedComputer::reset()
{
  LockedState locked;
  start(*locked);
  locked->keepRecord = true;
}

void SimulatedComputer::addInputSource(const InputSourceDefinition &definition)
{
  LockedState locked;
  addSource(*locked, definition);
}

void SimulatedComputer::setInputSourceEnabled(const std::string &id, bool enabled)
{
  LockedState locked;
  if (enabled) {
    locked->enabled.insert(id);
  } else {
    locked->enabled.erase(id);
  }
}

void SimulatedComputer::selectInputSource(const std::string &id)
{
  LockedState locked;
  if (auto source = locked->findSource(id)) {
    locked->select(*source);
  }
}

void SimulatedComputer::clearCurrentInputSource()
{
  LockedState()->currentInput.clear();
}

std::string SimulatedComputer::currentKeyboardLayoutID() const
{
  return LockedState()->currentLayout;
}

std::string SimulatedComputer::currentKeyboardInputSourceID() const
{
  return LockedState()->currentInput;
}

void SimulatedComputer::setInputSourceListFails(bool fails)
{
  LockedState()->sourceListFails = fails;
}

void SimulatedComputer::setSelectFails(bool fails)
{
  LockedState()->selectFails = fails;
}

void SimulatedComputer::setCurrentKeyModifiers(std::uint32_t carbonModifiers)
{
  LockedState()->carbonModifiers = carbonModifiers;
}

void SimulatedComputer::setKeysDown(const std::set<std::uint16_t> &virtualKeys)
{
  LockedState()->keysDown = virtualKeys;
}

macos::sys::EventRef SimulatedComputer::makeKeyboardEvent(std::uint32_t type, std::uint16_t virtualKey,
                                                          std::uint64_t flags, bool autorepeat) const
{
  auto event = std::make_shared<macos::sys::QuartzEvent>();
  event->type = type;
  event->flags = flags;
  event->integerFields[macos::sys::kCGKeyboardEventKeycode] = virtualKey;
  event->integerFields[macos::sys::kCGKeyboardEventAutorepeat] = autorepeat ? 1 : 0;
  return event;
}

void SimulatedComputer::setHidServiceAvailable(bool available)
{
  LockedState()->hidServiceAvailable = available;
}

void SimulatedComputer::setHidPostResult(macos::sys::KernReturn result)
{
  LockedState()->hidPostResult = result;
}

void SimulatedComputer::setKeyboardEventCreationFails(bool fails)
{
  LockedState()->keyboardEventCreationFails = fails;
}

std::vector<PostedEvent> SimulatedComputer::posted() const
{
  return LockedState()->posted;
}

void SimulatedComputer::clearPosted()
{
  LockedState()->posted.clear();
}

void SimulatedComputer::setPasteboardCreateResult(macos::sys::OSStatus result)
{
  LockedState()->pasteboardCreateResult = result;
}

void SimulatedComputer::writePasteboardAsOtherProgram(
    const std::vector<std::pair<std::string, std::string>> &flavours)
{
  LockedState locked;
  ++locked->pasteboardChangeCount;
  locked->pasteboardOwner = 0;
  locked->pasteboardItems = {{1, flavours}};
}

std::vector<std::pair<std::string, std::string>> SimulatedComputer::pasteboardFlavours() const
{
  LockedState locked;
  if (locked->pasteboardItems.empty()) {
    return {};
  }
  return locked->pasteboardItems.front().flavours;
}

std::uint64_t SimulatedComputer::pasteboardChangeCount() const
{
  return LockedState()->pasteboardChangeCount;
}

void SimulatedComputer::setPowerAssertionsRefused(bool refused)
{
  LockedState()->assertionsRefused = refused;
}

std::vector<PowerAssertion> SimulatedComputer::powerAssertions() const
{
  return LockedState()->assertions;
}

macos::sys::ProcessSerialNumber SimulatedComputer::launchProcess(const std::string &name)
{
  return LockedState()->launch(name);
}

void SimulatedComputer::terminateProcess(const macos::sys::ProcessSerialNumber &psn)
{
  LockedState()->terminate(psn);
}

void SimulatedComputer::queueApplicationEvent(std::uint32_t kind,
                                              std::optional<macos::sys::ProcessSerialNumber> psn)
{
  LockedState()->applicationEvents.push_back({macos::sys::kEventClassApplication, kind, psn});
}

bool SimulatedComputer::idleStartsScreenSaver()
{
  LockedState locked;
  if (!locked->screenSaverCanRun || screenSaverRunning()) {
    return false;
  }
  locked->launch(kScreenSaverEngine);
  return true;
}

bool SimulatedComputer::screenSaverCanRun() const
{
  return LockedState()->screenSaverCanRun;
}

bool SimulatedComputer::screenSaverRunning() const
{
  LockedState locked;
  return std::any_of(
      locked->processes.begin(), locked->processes.end(),
      [](const SimulatorState::Process &process) { return process.name == kScreenSaverEngine; });
}

int SimulatedComputer::openAutoreleasePools() const
{
  return LockedState()->openPools;
}

} // namespace brimlock::standin
