// The server's decision of when the cursor passes to another computer, and
// the switch itself.
#include "server/Server.h"

#include "computer/Computer.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "server/BaseClientProxy.h"
#include "server/Config.h"
#include "server/PrimaryClient.h"
#include "server/ServerLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

using brimlock::EventTypes;
using brimlock::server::Config;
using brimlock::server::log;

namespace {

constexpr const char *kMouseAdjustmentVariable = "BRIMLOCK_MOUSE_ADJUSTMENT";

const char *dirName(brimlock::server::Direction dir)
{
  return Config::dirName(dir);
}

int32_t scaleDelta(int32_t delta, double factor)
{
  return static_cast<int32_t>(std::lround(delta * factor));
}

} // namespace

bool Server::onMouseMovePrimary(int32_t x, int32_t y)
{
  log("%z5onMouseMovePrimary %d,%d", x, y);
  if (m_active != m_primaryClient) {
    return false;
  }

  m_xDelta2 = m_xDelta;
  m_yDelta2 = m_yDelta;
  m_xDelta = x - m_x;
  m_yDelta = y - m_y;
  m_x = x;
  m_y = y;

  int32_t ax = 0;
  int32_t ay = 0;
  int32_t aw = 0;
  int32_t ah = 0;
  m_active->getShape(ax, ay, aw, ah);
  const int32_t z = getJumpZoneSize(m_active);

  int32_t xc = x;
  if (x < ax + z) {
    xc = ax;
  } else if (x >= ax + aw - z) {
    xc = ax + aw - 1;
  }
  int32_t yc = y;
  if (y < ay + z) {
    yc = ay;
  } else if (y >= ay + ah - z) {
    yc = ay + ah - 1;
  }

  Direction horizontal = Direction::None;
  int32_t xh = x;
  if (x < ax + z) {
    horizontal = Direction::Left;
    xh = x - z;
  } else if (x >= ax + aw - z) {
    horizontal = Direction::Right;
    xh = x + z;
  }
  Direction vertical = Direction::None;
  int32_t yv = y;
  if (y < ay + z) {
    vertical = Direction::Up;
    yv = y - z;
  } else if (y >= ay + ah - z) {
    vertical = Direction::Down;
    yv = y + z;
  }

  if (horizontal == Direction::None && vertical == Direction::None) {
    noSwitch(x, y);
    return false;
  }

  const struct
  {
    Direction dir;
    int32_t x;
    int32_t y;
  } attempts[] = {{horizontal, xh, y}, {vertical, x, yv}};
  for (const auto &attempt : attempts) {
    if (attempt.dir == Direction::None) {
      continue;
    }
    int32_t nx = attempt.x;
    int32_t ny = attempt.y;
    BaseClientProxy *dst = mapToNeighbor(m_active, attempt.dir, nx, ny);
    if (isSwitchOkay(dst, attempt.dir, nx, ny, xc, yc)) {
      return switchComputer(dst, nx, ny, false);
    }
  }
  return false;
}

void Server::noSwitch(int32_t x, int32_t y)
{
  armSwitchTwoTap(x, y);
  stopSwitchWait();
}

void Server::adjustMouseMotion(int32_t &dx, int32_t &dy) const
{
  const char *text = std::getenv(kMouseAdjustmentVariable);
  if (text == nullptr) {
    return;
  }
  char *end = nullptr;
  errno = 0;
  const double factor = std::strtod(text, &end);
  if (end == text) {
    log("%z1invalid %s value: %s", kMouseAdjustmentVariable, "no number could be read");
    return;
  }
  if (errno == ERANGE) {
    log("%z1invalid %s value: %s", kMouseAdjustmentVariable, std::strerror(ERANGE));
    return;
  }
  dx = scaleDelta(dx, factor);
  dy = scaleDelta(dy, factor);
  log("%z5adjusted mouse x %.2f: %+d,%+d", factor, dx, dy);
}

void Server::onMouseMoveSecondary(int32_t dx, int32_t dy)
{
  log("%z5mouse move on secondary: %+d,%+d", dx, dy);
  adjustMouseMotion(dx, dy);
  if (m_active == m_primaryClient) {
    return;
  }

  if (m_relativeMoves && m_lockedToComputer) {
    log("%z5relative move on %s by %d,%d", getName(m_active).c_str(), dx, dy);
    m_active->mouseRelativeMove(dx, dy);
    return;
  }

  const int32_t xOld = m_x;
  const int32_t yOld = m_y;
  m_xDelta2 = m_xDelta;
  m_yDelta2 = m_yDelta;
  m_xDelta = dx;
  m_yDelta = dy;
  m_x += dx;
  m_y += dy;

  int32_t ax = 0;
  int32_t ay = 0;
  int32_t aw = 0;
  int32_t ah = 0;
  m_active->getShape(ax, ay, aw, ah);
  const int32_t xc = std::clamp(m_x, ax, ax + aw - 1);
  const int32_t yc = std::clamp(m_y, ay, ay + ah - 1);

  Direction dir = Direction::None;
  if (m_x < ax) {
    dir = Direction::Left;
  } else if (m_x >= ax + aw) {
    dir = Direction::Right;
  } else if (m_y < ay) {
    dir = Direction::Up;
  } else if (m_y >= ay + ah) {
    dir = Direction::Down;
  }

  if (dir != Direction::None) {
    // Mapped on copies: when the switch does not happen (or the active
    // computer cannot be left) the position stays in the active computer's
    // coordinates.
    int32_t x = m_x;
    int32_t y = m_y;
    BaseClientProxy *dst = mapToNeighbor(m_active, dir, x, y);
    if (isSwitchOkay(dst, dir, x, y, xc, yc)) {
      if (switchComputer(dst, x, y, false)) {
        return;
      }
    }
  } else if (m_switchTarget != nullptr) {
    const int32_t z = getJumpZoneSize(m_primaryClient);
    bool awayFromEdge = false;
    switch (m_switchDir) {
    case Direction::Left:
      awayFromEdge = m_x >= ax + z;
      break;
    case Direction::Right:
      awayFromEdge = m_x <= ax + aw - 1 - z;
      break;
    case Direction::Up:
      awayFromEdge = m_y >= ay + z;
      break;
    case Direction::Down:
      awayFromEdge = m_y <= ay + ah - 1 - z;
      break;
    case Direction::None:
      break;
    }
    if (awayFromEdge) {
      noSwitch(m_x, m_y);
    }
  }

  m_x = xOld + dx;
  m_y = yOld + dy;
  const std::string name = getName(m_active);
  if (m_x < ax) {
    m_x = ax;
    log("%z5clamp to left of \"%s\"", name.c_str());
  } else if (m_x >= ax + aw) {
    m_x = ax + aw - 1;
    log("%z5clamp to right of \"%s\"", name.c_str());
  }
  if (m_y < ay) {
    m_y = ay;
    log("%z5clamp to top of \"%s\"", name.c_str());
  } else if (m_y >= ay + ah) {
    m_y = ay + ah - 1;
    log("%z5clamp to bottom of \"%s\"", name.c_str());
  }

  if (m_x != xOld || m_y != yOld) {
    log("%z5move on %s to %d,%d", name.c_str(), m_x, m_y);
    m_active->mouseMove(m_x, m_y);
  }
}

float Server::mapToFraction(const BaseClientProxy *client, Direction dir, int32_t x, int32_t y) const
{
  int32_t sx = 0;
  int32_t sy = 0;
  int32_t sw = 0;
  int32_t sh = 0;
  client->getShape(sx, sy, sw, sh);
  switch (dir) {
  case Direction::Up:
  case Direction::Down:
    return sw > 0 ? static_cast<float>(x - sx + 0.5) / static_cast<float>(sw) : 0.0f;
  case Direction::Left:
  case Direction::Right:
    return sh > 0 ? static_cast<float>(y - sy + 0.5) / static_cast<float>(sh) : 0.0f;
  case Direction::None:
    break;
  }
  return 0.0f;
}

BaseClientProxy *Server::getNeighbor(const BaseClientProxy *src, Direction dir, int32_t &x, int32_t &y) const
{
  const std::string srcName = getName(src);
  log("%z5find neighbor on %s of \"%s\"", dirName(dir), srcName.c_str());

  const float t = mapToFraction(src, dir, x, y);
  float tOut = t;
  // The layout's walk passes over computers that are not connected and
  // stops on a cycle of them.
  std::string from = srcName;
  const std::string dstName = m_config->findNeighbor(srcName, dir, t, &tOut, [&](const std::string &name) {
    if (m_clients.count(name) != 0) {
      return true;
    }
    log("%z5ignored \"%s\" on %s of \"%s\"", name.c_str(), dirName(dir), from.c_str());
    from = name;
    return false;
  });
  if (dstName.empty()) {
    log("%z5no neighbor on %s of \"%s\"", dirName(dir), srcName.c_str());
    return nullptr;
  }
  BaseClientProxy *dst = m_clients.at(dstName);
  log("%z5\"%s\" is on %s of \"%s\" at %f", dstName.c_str(), dirName(dir), from.c_str(),
      static_cast<double>(t));

  int32_t nx = 0;
  int32_t ny = 0;
  int32_t nw = 0;
  int32_t nh = 0;
  dst->getShape(nx, ny, nw, nh);
  switch (dir) {
  case Direction::Up:
  case Direction::Down:
    x = static_cast<int32_t>(tOut * static_cast<float>(nw)) + nx;
    break;
  case Direction::Left:
  case Direction::Right:
    y = static_cast<int32_t>(tOut * static_cast<float>(nh)) + ny;
    break;
  case Direction::None:
    break;
  }
  return dst;
}

BaseClientProxy *Server::mapToNeighbor(BaseClientProxy *src, Direction dir, int32_t &x, int32_t &y) const
{
  BaseClientProxy *dst = getNeighbor(src, dir, x, y);
  if (dst == nullptr) {
    return nullptr;
  }
  int32_t sx = 0;
  int32_t sy = 0;
  int32_t sw = 0;
  int32_t sh = 0;
  src->getShape(sx, sy, sw, sh);

  const bool horizontal = dir == Direction::Left || dir == Direction::Right;
  int32_t &pos = horizontal ? x : y;
  pos -= horizontal ? sx : sy;
  int32_t previousSize = horizontal ? sw : sh;

  // Walk on through connected computers while the overshoot is larger than
  // the computer reached; a computer seen twice or one without extent ends
  // the walk, so a cycle cannot keep it going.
  std::set<const BaseClientProxy *> seen{src};
  BaseClientProxy *last = dst;
  int32_t origin = 0;
  while (dst != nullptr) {
    last = dst;
    int32_t nx = 0;
    int32_t ny = 0;
    int32_t nw = 0;
    int32_t nh = 0;
    last->getShape(nx, ny, nw, nh);
    origin = horizontal ? nx : ny;
    const int32_t size = horizontal ? nw : nh;
    bool fits = false;
    if (dir == Direction::Left || dir == Direction::Up) {
      pos += size;
      fits = pos >= 0;
    } else {
      pos -= previousSize;
      fits = pos < size;
    }
    previousSize = size;
    if (fits || size <= 0 || !seen.insert(last).second) {
      break;
    }
    log("%z5skipping over computer %s", getName(last).c_str());
    dst = getNeighbor(last, dir, x, y);
  }
  pos += origin;

  avoidJumpZone(last, dir, x, y);
  return last;
}

void Server::avoidJumpZone(const BaseClientProxy *dst, Direction dir, int32_t &x, int32_t &y) const
{
  if (dst != m_primaryClient) {
    return;
  }
  int32_t nx = 0;
  int32_t ny = 0;
  int32_t nw = 0;
  int32_t nh = 0;
  dst->getShape(nx, ny, nw, nh);
  const int32_t z = getJumpZoneSize(dst);
  const float t = mapToFraction(dst, dir, x, y);
  const std::string name = getName(dst);
  auto hasNeighbor = [&](Direction side) { return !m_config->getNeighbor(name, side, t, nullptr).empty(); };

  switch (dir) {
  case Direction::Left:
    if (hasNeighbor(Direction::Right) && x > nx + nw - 1 - z) {
      x = nx + nw - 1 - z;
    }
    break;
  case Direction::Right:
    if (hasNeighbor(Direction::Left) && x < nx + z) {
      x = nx + z;
    }
    break;
  case Direction::Up:
    if (hasNeighbor(Direction::Down) && y > ny + nh - 1 - z) {
      y = ny + nh - 1 - z;
    }
    break;
  case Direction::Down:
    if (hasNeighbor(Direction::Up) && y < ny + z) {
      y = ny + z;
    }
    break;
  case Direction::None:
    break;
  }
}

bool Server::isSwitchOkay(BaseClientProxy *dst, Direction dir, int32_t x, int32_t y, int32_t xActive,
                          int32_t yActive)
{
  log("%z5try to leave \"%s\" on %s", getName(m_active).c_str(), dirName(dir));

  if (dst == nullptr) {
    log("%z5no neighbor %s", dirName(dir));
    stopSwitch();
    return false;
  }

  const bool isNewDirection = dir != m_switchDir;
  if (isNewDirection || m_switchTarget == nullptr) {
    m_switchDir = dir;
    m_switchTarget = dst;
  }

  bool preventSwitch = false;
  bool allowedByTwoTap = false;
  if (m_switchTwoTapDelay > 0.0) {
    if (isNewDirection || !isSwitchTwoTapStarted() || !m_switchTwoTapArmed || !shouldSwitchTwoTap()) {
      startSwitchTwoTap();
      preventSwitch = true;
    } else {
      allowedByTwoTap = true;
    }
  }

  if (!allowedByTwoTap && m_switchWaitDelay > 0.0) {
    if (isNewDirection || !isSwitchWaitStarted()) {
      // The delayed switch enters the computer this position belongs to.
      m_switchTarget = dst;
      startSwitchWait(x, y);
    }
    preventSwitch = true;
  }

  const std::string activeName = getName(m_active);
  const brimlock::server::ComputerOptions *options = m_config->getOptions(activeName);
  if (options == nullptr || options->count(brimlock::server::kOptionComputerSwitchCorners) == 0) {
    options = m_config->getOptions("");
  }
  if (options != nullptr) {
    const auto corners = options->find(brimlock::server::kOptionComputerSwitchCorners);
    if (corners != options->end()) {
      const auto sizeOption = options->find(brimlock::server::kOptionComputerSwitchCornerSize);
      const int32_t size = sizeOption != options->end() ? sizeOption->second : 0;
      if ((getCorner(m_active, xActive, yActive, size) & static_cast<uint32_t>(corners->second)) != 0) {
        log("%z5locked in corner");
        stopSwitch();
        return false;
      }
    }
  }

  if (!preventSwitch && !m_disableLockToComputer && isLockedToComputer()) {
    log("%z5locked to computer");
    stopSwitch();
    return false;
  }
  return !preventSwitch;
}

uint32_t Server::getCorner(const BaseClientProxy *client, int32_t x, int32_t y, int32_t size) const
{
  int32_t ax = 0;
  int32_t ay = 0;
  int32_t aw = 0;
  int32_t ah = 0;
  client->getShape(ax, ay, aw, ah);
  const bool inX = ax < x && x < ax + aw - 1;
  const bool inY = ay < y && y < ay + ah - 1;

  auto rowCorner = [&]() -> uint32_t {
    if (inY) {
      return 0;
    }
    if (x < ax + size) {
      return y > ay ? 0x4 : 0x1;
    }
    if (x >= ax + aw - size) {
      return y > ay ? 0x8 : 0x2;
    }
    return 0;
  };
  if (inX) {
    return rowCorner();
  }
  if (y < ay + size) {
    return x > ax ? 0x2 : 0x1;
  }
  if (y >= ay + ah - size) {
    return x > ax ? 0x8 : 0x4;
  }
  return rowCorner();
}

bool Server::isLockedToComputer() const
{
  if (m_lockedToComputer) {
    if (!m_defaultLockToComputer) {
      log("%z3cursor is locked to computer, check scroll lock key");
    }
    return true;
  }
  return m_primaryClient->isLockedToComputer();
}

void Server::stopSwitch()
{
  if (m_switchTarget != nullptr) {
    m_switchTarget = nullptr;
    m_switchDir = Direction::None;
    stopSwitchTwoTap();
    stopSwitchWait();
  }
}

void Server::startSwitchWait(int32_t x, int32_t y)
{
  stopSwitchWait();
  m_switchWaitX = x;
  m_switchWaitY = y;
  m_switchWaitTimer = m_events->newOneShotTimer(m_switchWaitDelay, this);
  log("%z5waiting to switch");
}

void Server::stopSwitchWait()
{
  if (m_switchWaitTimer != nullptr) {
    m_events->deleteTimer(m_switchWaitTimer);
    m_switchWaitTimer = nullptr;
  }
}

void Server::startSwitchTwoTap()
{
  m_switchTwoTapEngaged = true;
  m_switchTwoTapArmed = false;
  m_switchTwoTapStart = m_clock();
  log("%z5waiting for second tap");
}

void Server::stopSwitchTwoTap()
{
  m_switchTwoTapEngaged = false;
  m_switchTwoTapArmed = false;
}

bool Server::shouldSwitchTwoTap() const
{
  return m_switchTwoTapArmed && m_clock() - m_switchTwoTapStart <= m_switchTwoTapDelay;
}

void Server::armSwitchTwoTap(int32_t x, int32_t y)
{
  if (!m_switchTwoTapEngaged) {
    return;
  }
  if (m_clock() - m_switchTwoTapStart > m_switchTwoTapDelay) {
    stopSwitchTwoTap();
    return;
  }
  if (m_switchTwoTapArmed) {
    return;
  }
  const int32_t zone = std::max(m_switchTwoTapZone, getJumpZoneSize(m_primaryClient));
  int32_t ax = 0;
  int32_t ay = 0;
  int32_t aw = 0;
  int32_t ah = 0;
  m_active->getShape(ax, ay, aw, ah);
  if (x >= ax + zone && x < ax + aw - zone && y >= ay + zone && y < ay + ah - zone) {
    switch (m_switchDir) {
    case Direction::Left:
      m_switchTwoTapArmed = m_xDelta > 0 && m_xDelta2 > 0;
      break;
    case Direction::Right:
      m_switchTwoTapArmed = m_xDelta < 0 && m_xDelta2 < 0;
      break;
    case Direction::Up:
      m_switchTwoTapArmed = m_yDelta > 0 && m_yDelta2 > 0;
      break;
    case Direction::Down:
      m_switchTwoTapArmed = m_yDelta < 0 && m_yDelta2 < 0;
      break;
    case Direction::None:
      break;
    }
  }
}

void Server::handleSwitchWaitTimeout()
{
  m_switchWaitTimer = nullptr;
  if (!m_disableLockToComputer && isLockedToComputer()) {
    log("%z5locked to computer");
    stopSwitch();
    return;
  }
  if (m_switchTarget != nullptr) {
    switchComputer(m_switchTarget, m_switchWaitX, m_switchWaitY, false);
  }
}

bool Server::switchComputer(BaseClientProxy *dst, int32_t x, int32_t y, bool forScreensaver)
{
  int32_t dx = 0;
  int32_t dy = 0;
  int32_t dw = 0;
  int32_t dh = 0;
  dst->getShape(dx, dy, dw, dh);
  if (x < dx) {
    log("%z2on switch, x (%d) is less than the left boundary dx (%d)", x, dx);
  }
  if (y < dy) {
    log("%z2on switch, y (%d) is less than the top boundary dy (%d)", y, dy);
  }
  if (x >= dx + dw) {
    log("%z2on switch, x (%d) exceeds the right boundary (dx + width = %d)", x, dx + dw);
  }
  if (y >= dy + dh) {
    log("%z2on switch, y (%d) exceeds the bottom boundary (dy + height = %d)", y, dy + dh);
  }
  // A motion that overshoots the last computer of a chain would enter it
  // outside its display: the cursor enters at the nearest edge instead.
  if (dw > 0) {
    x = std::clamp(x, dx, dx + dw - 1);
  }
  if (dh > 0) {
    y = std::clamp(y, dy, dy + dh - 1);
  }
  log("%z3switch from \"%s\" to \"%s\" at %d,%d", getName(m_active).c_str(), getName(dst).c_str(), x, y);

  stopSwitch();

  if (dst == m_active) {
    m_x = x;
    m_y = y;
    m_xDelta = m_yDelta = m_xDelta2 = m_yDelta2 = 0;
    m_active->mouseMove(x, y);
    return true;
  }

  if (!m_active->leave()) {
    // The position stays in the coordinates of the computer still active.
    log("%z2can't leave computer");
    return false;
  }
  m_x = x;
  m_y = y;
  m_xDelta = m_yDelta = m_xDelta2 = m_yDelta2 = 0;

  if (m_active == m_primaryClient && m_enableClipboard) {
    const std::string own = getName(m_primaryClient);
    for (ClipboardID id = 0; id < kClipboardEnd; ++id) {
      if (m_clipboards[id].m_clipboardOwner == own) {
        onClipboardChanged(m_primaryClient, id, m_clipboards[id].m_clipboardSeqNum);
      }
    }
  }

  if (dst != m_primaryClient) {
    const std::string app = m_primaryClient->getSecureInputApp();
    if (!app.empty()) {
      m_primaryClient->secureInputNotification(app);
      dst->secureInputNotification(app);
    }
  }

  m_active = dst;
  ++m_seqNum;
  dst->enter(x, y, m_seqNum, m_primaryClient->getToggleMask(), forScreensaver);

  if (m_enableClipboard) {
    for (ClipboardID id = 0; id < kClipboardEnd; ++id) {
      if (m_clipboards[id].m_clipboard.marshall().size() <= getMaximumClipboardSizeBytes()) {
        dst->setClipboard(id, &m_clipboards[id].m_clipboard);
      }
    }
  }

  m_events->addEvent(Event(EventTypes::ServerComputerSwitched, this, nullptr, Event::NoFlags,
                           new SwitchToComputerInfo(getName(dst))));
  return true;
}

void Server::jumpToComputer(BaseClientProxy *dst)
{
  m_active->setJumpCursorPos(m_x, m_y);
  int32_t x = 0;
  int32_t y = 0;
  dst->getJumpCursorPos(x, y);
  switchComputer(dst, x, y, false);
}

void Server::handleShapeChanged(BaseClientProxy *client)
{
  if (m_clientSet.count(client) == 0) {
    return;
  }
  log("%z4computer \"%s\" shape changed", getName(client).c_str());
  int32_t x = 0;
  int32_t y = 0;
  client->getCursorPos(x, y);
  client->setJumpCursorPos(x, y);
  if (client == m_active) {
    m_x = x;
    m_y = y;
    if (client == m_primaryClient) {
      onMouseMovePrimary(m_x, m_y);
    }
  }
  if (client == m_primaryClient && client != m_active) {
    onMouseMoveSecondary(0, 0);
  }
}

void Server::stopRelativeMoves()
{
  if (!m_relativeMoves || m_active == m_primaryClient) {
    return;
  }
  int32_t ax = 0;
  int32_t ay = 0;
  int32_t aw = 0;
  int32_t ah = 0;
  m_active->getShape(ax, ay, aw, ah);
  m_x = ax + aw / 2;
  m_y = ay + ah / 2;
  m_xDelta = m_yDelta = m_xDelta2 = m_yDelta2 = 0;
  log("%z5synchronize move on %s by %d,%d", getName(m_active).c_str(), m_x, m_y);
  m_active->mouseMove(m_x, m_y);
}

int32_t Server::getJumpZoneSize(const BaseClientProxy *client) const
{
  return client == m_primaryClient ? m_primaryClient->getJumpZoneSize() : 0;
}
