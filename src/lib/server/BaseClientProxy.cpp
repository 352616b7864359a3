#include "server/BaseClientProxy.h"

BaseClientProxy::BaseClientProxy(const std::string &name) : m_name(name) {}

void BaseClientProxy::setJumpCursorPos(int32_t x, int32_t y)
{
  m_x = x;
  m_y = y;
}

void BaseClientProxy::getJumpCursorPos(int32_t &x, int32_t &y) const
{
  x = m_x;
  y = m_y;
}

std::string BaseClientProxy::getName() const
{
  return m_name;
}

bool BaseClientProxy::isPrimary() const
{
  return false;
}
