#include "computer/Computer.h"

#include "runtime/IEventQueue.h"
#include "runtime/Log.h"
#include "settings/Settings.h"

#include <QProcess>
#include <QStringList>

namespace brimlock {

namespace {

// Option codes: four ASCII letters packed big-endian.
constexpr uint32_t kOptionHalfDuplexCapsLock = 0x4844434C;   // "HDCL"
constexpr uint32_t kOptionHalfDuplexNumLock = 0x48444E4C;    // "HDNL"
constexpr uint32_t kOptionHalfDuplexScrollLock = 0x4844534C; // "HDSL"

const char *yesNo(bool value)
{
  return value ? "yes" : "no";
}

} // namespace

Computer::Computer(std::unique_ptr<IPlatformComputer> computer, IEventQueue *events)
    : m_computer(std::move(computer)), m_isPrimary(m_computer->isPrimary()), m_entered(m_isPrimary),
      m_events(events)
{
  m_computer->resetOptions();
  brimlock::log("%z4opened display");
}

Computer::~Computer()
{
  if (m_enabled) {
    disableComputer(false);
  }
  if (m_entered != m_isPrimary) {
    brimlock::log("%z4current computer: entered=%s, primary=%s", yesNo(m_entered), yesNo(m_isPrimary));
    if (m_isPrimary) {
      brimlock::log("%z2current primary computer is not entered on shutdown");
    } else {
      brimlock::log("%z2current secondary computer is entered on shutdown");
    }
  }
  m_computer.reset();
  brimlock::log("%z4closed display");
}

void Computer::enable()
{
  m_computer->updateKeyMap();
  m_computer->updateKeyState();
  m_computer->enable();
  if (m_isPrimary) {
    m_computer->openScreensaver(true);
    m_events->addEvent(Event(EventTypes::ComputerShapeChanged, getEventTarget()));
  } else {
    m_computer->setClipboard(kClipboardClipboard, nullptr);
    m_computer->setClipboard(kClipboardSelection, nullptr);
  }
  m_enabled = true;
}

void Computer::disable()
{
  if (m_enabled) {
    disableComputer(true);
  }
}

void Computer::disableComputer(bool runCommands)
{
  if (m_isPrimary && !m_entered) {
    enterComputer(runCommands);
  } else if (!m_isPrimary && m_entered) {
    leaveComputer(runCommands);
  }
  if (!m_isPrimary) {
    // A server may press keys and buttons before it ever enters, and the
    // link may end at any moment: nothing it pressed may stay down here.
    releaseInjectedInput();
  }
  m_computer->disable();
  m_computer->closeScreensaver();
  m_enabled = false;
}

void Computer::enter(KeyModifierMask)
{
  enterComputer(true);
}

void Computer::enterComputer(bool runCommand)
{
  brimlock::log("%z3entering computer");
  if (m_entered) {
    brimlock::log("%z2computer already entered");
  }
  m_entered = true;
  m_computer->enter();
  if (runCommand) {
    Computer::runCommand(Settings::Core::EnableEnterCommand, Settings::Core::ComputerEnterCommand, "enter");
  }
}

bool Computer::leave()
{
  return leaveComputer(true);
}

bool Computer::leaveComputer(bool runCommand)
{
  brimlock::log("%z3leaving computer");
  if (!m_entered) {
    brimlock::log("%z2computer already left");
  }
  if (!m_computer->canLeave()) {
    return false;
  }

  if (m_isPrimary) {
    // Learn which keys are down while the pointer is away.
    m_computer->updateKeyState();
  } else {
    // No injected key or button may stay pressed on this computer.
    releaseInjectedInput();
  }
  m_computer->leave();
  if (runCommand) {
    Computer::runCommand(Settings::Core::EnableExitCommand, Settings::Core::ComputerExitCommand, "exit");
  }
  // The clipboard may have changed while the pointer was here.
  m_computer->checkClipboards();
  m_entered = false;
  return true;
}

void Computer::runCommand(const QString &enableKey, const QString &commandKey, const char *which)
{
  if (!Settings::value(enableKey).toBool()) {
    return;
  }
  QStringList words = QProcess::splitCommand(Settings::value(commandKey).toString());
  const QString program = words.isEmpty() ? QString() : words.takeFirst();
  brimlock::log("%z4running computer %s command: %s", which, program.toLocal8Bit().constData());
  if (program.isEmpty() || !QProcess::startDetached(program, words)) {
    brimlock::log("%z1failed to run computer %s command", which);
  }
}

bool Computer::isLockedToComputer() const
{
  uint32_t buttonID = 0;
  if (m_computer->isAnyMouseButtonDown(buttonID)) {
    brimlock::log("%z4locked by mouse buttonID: %d", static_cast<int>(buttonID));
    return true;
  }
  return false;
}

int32_t Computer::getJumpZoneSize() const
{
  return m_isPrimary ? m_computer->getJumpZoneSize() : 0;
}

void Computer::reconfigure(uint32_t activeSides)
{
  m_computer->reconfigure(activeSides);
}

void Computer::warpCursor(int32_t x, int32_t y)
{
  m_computer->warpCursor(x, y);
}

uint32_t Computer::registerHotKey(KeyID key, KeyModifierMask mask)
{
  return m_computer->registerHotKey(key, mask);
}

void Computer::unregisterHotKey(uint32_t id)
{
  m_computer->unregisterHotKey(id);
}

void Computer::fakeInputBegin()
{
  m_computer->fakeInputBegin();
}

void Computer::fakeInputEnd()
{
  m_computer->fakeInputEnd();
}

void Computer::getCursorCenter(int32_t &x, int32_t &y) const
{
  m_computer->getCursorCenter(x, y);
}

void Computer::keyDown(KeyID id, KeyModifierMask mask, KeyButton button, const std::string &language)
{
  if (id == kKeyDelete &&
      (mask & (KeyModifierControl | KeyModifierAlt)) == (KeyModifierControl | KeyModifierAlt)) {
    brimlock::log("%z4emulating ctrl+alt+del press");
    if (m_computer->fakeCtrlAltDel()) {
      return;
    }
  }
  m_computer->fakeKeyDown(id, mask, button, language);
}

void Computer::keyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton button,
                         const std::string &language)
{
  m_computer->fakeKeyRepeat(id, mask, count, button, language);
}

void Computer::keyUp(KeyID, KeyModifierMask, KeyButton button)
{
  m_computer->fakeKeyUp(button);
}

void Computer::mouseDown(ButtonID button)
{
  m_buttonsDown.set(button);
  m_computer->fakeMouseButton(button, true);
}

void Computer::mouseUp(ButtonID button)
{
  m_buttonsDown.reset(button);
  m_computer->fakeMouseButton(button, false);
}

void Computer::releaseInjectedInput()
{
  m_computer->fakeAllKeysUp();
  for (std::size_t button = 0; button < m_buttonsDown.size(); ++button) {
    if (m_buttonsDown.test(button)) {
      brimlock::log("%z4releasing mouse button %d", static_cast<int>(button));
      m_buttonsDown.reset(button);
      m_computer->fakeMouseButton(static_cast<ButtonID>(button), false);
    }
  }
}

void Computer::mouseMove(int32_t x, int32_t y)
{
  m_computer->fakeMouseMove(x, y);
}

void Computer::mouseRelativeMove(int32_t dx, int32_t dy)
{
  m_computer->fakeMouseRelativeMove(dx, dy);
}

void Computer::mouseWheel(int32_t xDelta, int32_t yDelta)
{
  Coordinate delta;
  delta.x = xDelta;
  delta.y = yDelta;
  m_computer->fakeMouseWheel(delta);
}

void Computer::setClipboard(ClipboardID id, const IClipboard *clipboard)
{
  m_computer->setClipboard(id, clipboard);
}

void Computer::grabClipboard(ClipboardID id)
{
  m_computer->setClipboard(id, nullptr);
}

void Computer::setSequenceNumber(uint32_t sequenceNumber)
{
  m_computer->setSequenceNumber(sequenceNumber);
}

void Computer::screensaver(bool) {}

void Computer::resetOptions()
{
  m_halfDuplexMask = 0;
  m_computer->resetOptions();
}

void Computer::setOptions(const OptionsList &options)
{
  if (options.size() % 2 != 0) {
    brimlock::log("%z1options are the incorrect size, can not process them");
    return;
  }

  for (size_t i = 0; i < options.size(); i += 2) {
    const uint32_t code = options[i];
    KeyModifierMask bit = 0;
    const char *name = nullptr;
    if (code == kOptionHalfDuplexCapsLock) {
      bit = KeyModifierCapsLock;
      name = "caps-lock";
    } else if (code == kOptionHalfDuplexNumLock) {
      bit = KeyModifierNumLock;
      name = "num-lock";
    } else if (code == kOptionHalfDuplexScrollLock) {
      bit = KeyModifierScrollLock;
      name = "scroll-lock";
    } else {
      continue;
    }
    if (options[i + 1] != 0) {
      m_halfDuplexMask |= bit;
    } else {
      m_halfDuplexMask &= ~bit;
    }
    brimlock::log("%z5half-duplex %s %s", name, (m_halfDuplexMask & bit) != 0 ? "on" : "off");
  }

  m_computer->setHalfDuplexMask(m_halfDuplexMask);
  m_computer->setOptions(options);
}

KeyModifierMask Computer::getActiveModifiers() const
{
  return m_computer->getActiveModifiers();
}

KeyModifierMask Computer::pollActiveModifiers() const
{
  return m_computer->pollActiveModifiers();
}

std::string Computer::getSecureInputApp() const
{
  return m_computer->getSecureInputApp();
}

void *Computer::getEventTarget() const
{
  return m_computer.get();
}

bool Computer::getClipboard(ClipboardID id, IClipboard *clipboard) const
{
  return m_computer->getClipboard(id, clipboard);
}

void Computer::getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const
{
  m_computer->getShape(x, y, width, height);
}

void Computer::getCursorPos(int32_t &x, int32_t &y) const
{
  m_computer->getCursorPos(x, y);
}

} // namespace brimlock
