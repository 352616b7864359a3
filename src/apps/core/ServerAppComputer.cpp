#include "core/ServerAppComputer.h"

void *ServerAppComputer::getEventTarget() const
{
  return const_cast<ServerAppComputer *>(this);
}

bool ServerAppComputer::getClipboard(ClipboardID id, IClipboard *clipboard) const
{
  return id < kClipboardEnd && IClipboard::copy(clipboard, &m_clipboards[id]);
}

void ServerAppComputer::getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const
{
  x = 0;
  y = 0;
  width = kWidth;
  height = kHeight;
}

void ServerAppComputer::getCursorPos(int32_t &x, int32_t &y) const
{
  x = m_x;
  y = m_y;
}

void ServerAppComputer::warpCursor(int32_t x, int32_t y)
{
  m_x = x;
  m_y = y;
}

bool ServerAppComputer::isAnyMouseButtonDown(uint32_t &buttonID) const
{
  buttonID = 0;
  return false;
}

void ServerAppComputer::getCursorCenter(int32_t &x, int32_t &y) const
{
  x = kWidth / 2;
  y = kHeight / 2;
}

bool ServerAppComputer::setClipboard(ClipboardID id, const IClipboard *clipboard)
{
  if (id >= kClipboardEnd) {
    return false;
  }
  if (clipboard == nullptr) {
    m_clipboards[id].open(0);
    m_clipboards[id].empty();
    m_clipboards[id].close();
    return true;
  }
  return IClipboard::copy(&m_clipboards[id], clipboard);
}
