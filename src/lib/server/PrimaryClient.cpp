#include "server/PrimaryClient.h"

#include "computer/Computer.h"
#include "runtime/Log.h"

PrimaryClient::PrimaryClient(const std::string &name, brimlock::Computer *computer)
    : BaseClientProxy(name), m_computer(computer)
{
}

void *PrimaryClient::getEventTarget() const
{
  return m_computer->getEventTarget();
}

bool PrimaryClient::getClipboard(ClipboardID id, IClipboard *clipboard) const
{
  return m_computer->getClipboard(id, clipboard);
}

void PrimaryClient::getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const
{
  m_computer->getShape(x, y, width, height);
}

void PrimaryClient::getCursorPos(int32_t &x, int32_t &y) const
{
  m_computer->getCursorPos(x, y);
}

void PrimaryClient::enter(int32_t x, int32_t y, uint32_t seqNum, KeyModifierMask mask, bool forScreensaver)
{
  m_computer->setSequenceNumber(seqNum);
  if (!forScreensaver) {
    m_computer->warpCursor(x, y);
  }
  m_computer->enter(mask);
}

bool PrimaryClient::leave()
{
  return m_computer->leave();
}

void PrimaryClient::setClipboard(ClipboardID id, const IClipboard *clipboard)
{
  if (id >= kClipboardEnd || !m_clipboardDirty[id]) {
    return;
  }
  m_clipboardDirty[id] = false;
  m_computer->setClipboard(id, clipboard);
}

void PrimaryClient::grabClipboard(ClipboardID id)
{
  if (id >= kClipboardEnd) {
    return;
  }
  m_computer->grabClipboard(id);
  m_clipboardDirty[id] = true;
}

void PrimaryClient::setClipboardDirty(ClipboardID id, bool dirty)
{
  if (id < kClipboardEnd) {
    m_clipboardDirty[id] = dirty;
  }
}

void PrimaryClient::mouseMove(int32_t x, int32_t y)
{
  m_computer->warpCursor(x, y);
}

void PrimaryClient::resetOptions()
{
  m_computer->resetOptions();
}

void PrimaryClient::setOptions(const std::vector<uint32_t> &options)
{
  m_computer->setOptions(options);
}

std::string PrimaryClient::getSecureInputApp() const
{
  return m_computer->getSecureInputApp();
}

void PrimaryClient::secureInputNotification(const std::string &app) const
{
  brimlock::log("%z3application \"%s\" is blocking the keyboard", app.c_str());
}

void PrimaryClient::reconfigure(uint32_t activeSides)
{
  m_computer->reconfigure(activeSides);
}

uint32_t PrimaryClient::registerHotKey(KeyID key, KeyModifierMask mask)
{
  return m_computer->registerHotKey(key, mask);
}

void PrimaryClient::unregisterHotKey(uint32_t id)
{
  m_computer->unregisterHotKey(id);
}

KeyModifierMask PrimaryClient::getToggleMask() const
{
  return m_computer->pollActiveModifiers();
}

void PrimaryClient::enable()
{
  m_computer->enable();
}

void PrimaryClient::disable()
{
  m_computer->disable();
}

void PrimaryClient::fakeInputBegin()
{
  if (m_fakeInputCount++ == 0) {
    m_computer->fakeInputBegin();
  }
}

void PrimaryClient::fakeInputEnd()
{
  if (--m_fakeInputCount == 0) {
    m_computer->fakeInputEnd();
  }
}

int32_t PrimaryClient::getJumpZoneSize() const
{
  return m_computer->getJumpZoneSize();
}

void PrimaryClient::getCursorCenter(int32_t &x, int32_t &y) const
{
  m_computer->getCursorCenter(x, y);
}

bool PrimaryClient::isLockedToComputer() const
{
  return m_computer->isLockedToComputer();
}
