// What the server does with the input captured on its own computer and with
// the actions of the hotkey rules.
#include "server/Server.h"

#include "computer/KeyInfo.h"
#include "runtime/Event.h"
#include "runtime/Log.h"
#include "server/BaseClientProxy.h"
#include "server/Config.h"
#include "server/PrimaryClient.h"

using brimlock::log;
using brimlock::server::Config;
using brimlock::server::ToggleMode;

namespace {

bool applyToggle(ToggleMode mode, bool current)
{
  switch (mode) {
  case ToggleMode::Off:
    return false;
  case ToggleMode::Toggle:
    return !current;
  default:
    return true;
  }
}

} // namespace

std::string Server::currentLanguage() const
{
  return m_languages.m_current ? m_languages.m_current() : std::string();
}

void Server::handleKeyDownEvent(const Event &event)
{
  if (const auto *info = static_cast<const KeyInfo *>(event.getData())) {
    onKeyDown(info->m_key, info->m_mask, info->m_button, currentLanguage(), info->m_targets.c_str());
  }
}

void Server::handleKeyUpEvent(const Event &event)
{
  if (const auto *info = static_cast<const KeyInfo *>(event.getData())) {
    onKeyUp(info->m_key, info->m_mask, info->m_button, info->m_targets.c_str());
  }
}

void Server::handleKeyRepeatEvent(const Event &event)
{
  if (const auto *info = static_cast<const KeyInfo *>(event.getData())) {
    onKeyRepeat(info->m_key, info->m_mask, info->m_count, info->m_button, currentLanguage());
  }
}

void Server::onKeyDown(KeyID id, KeyModifierMask mask, KeyButton button, const std::string &lang,
                       const char *targets)
{
  log("%z5onKeyDown id=%d mask=0x%04x button=0x%04x lang=%s", id, mask, button, lang.c_str());
  if (!m_keyboardBroadcasting && KeyInfo::isDefault(targets)) {
    m_active->keyDown(id, mask, button, lang);
    return;
  }
  std::string list = targets != nullptr ? targets : "";
  if (list.empty()) {
    list = m_keyboardBroadcastComputers.empty() ? "*" : m_keyboardBroadcastComputers;
  }
  // Remember who got the press, so that its release reaches the same
  // computers even when broadcasting has changed meanwhile.
  std::set<std::string> &pressedOn = m_keyTargets[button];
  pressedOn.clear();
  for (const auto &[name, client] : m_clients) {
    if (KeyInfo::contains(list.c_str(), name)) {
      client->keyDown(id, mask, button, lang);
      pressedOn.insert(name);
    }
  }
}

void Server::onKeyUp(KeyID id, KeyModifierMask mask, KeyButton button, const char *targets)
{
  log("%z5onKeyUp id=%d mask=0x%04x button=0x%04x", id, mask, button);
  const auto pressed = m_keyTargets.find(button);
  if (pressed != m_keyTargets.end()) {
    for (const std::string &name : pressed->second) {
      const auto client = m_clients.find(name);
      if (client != m_clients.end()) {
        client->second->keyUp(id, mask, button);
      }
    }
    m_keyTargets.erase(pressed);
    return;
  }
  if (!m_keyboardBroadcasting && KeyInfo::isDefault(targets)) {
    m_active->keyUp(id, mask, button);
    return;
  }
  std::string list = targets != nullptr ? targets : "";
  if (list.empty()) {
    list = m_keyboardBroadcastComputers.empty() ? "*" : m_keyboardBroadcastComputers;
  }
  for (const auto &[name, client] : m_clients) {
    if (KeyInfo::contains(list.c_str(), name)) {
      client->keyUp(id, mask, button);
    }
  }
}

void Server::onKeyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton button,
                         const std::string &lang)
{
  log("%z5onKeyRepeat id=%d mask=0x%04x count=%d button=0x%04x lang=\"%s\"", id, mask, count, button,
      lang.c_str());
  m_active->keyRepeat(id, mask, count, button, lang);
}

void Server::onMouseDown(ButtonID id)
{
  log("%z5onMouseDown id=%d", id);
  m_active->mouseDown(id);
}

void Server::onMouseUp(ButtonID id)
{
  log("%z5onMouseUp id=%d", id);
  m_active->mouseUp(id);
}

void Server::onMouseWheel(int32_t xDelta, int32_t yDelta)
{
  log("%z5onMouseWheel %+d,%+d", xDelta, yDelta);
  m_active->mouseWheel(xDelta, yDelta);
}

void Server::onScreensaver(bool activated)
{
  log("%z4onScreenSaver %s", activated ? "activated" : "deactivated");
  if (activated) {
    m_activeSaver = m_active;
    m_xSaver = m_x;
    m_ySaver = m_y;
    if (m_active != m_primaryClient) {
      switchComputer(m_primaryClient, 0, 0, true);
    }
  } else {
    if (m_activeSaver != nullptr && m_activeSaver != m_primaryClient) {
      int32_t ax = 0;
      int32_t ay = 0;
      int32_t aw = 0;
      int32_t ah = 0;
      m_activeSaver->getShape(ax, ay, aw, ah);
      m_xSaver = std::clamp(m_xSaver, ax, ax + aw - 1);
      m_ySaver = std::clamp(m_ySaver, ay, ay + ah - 1);
      BaseClientProxy *saver = m_activeSaver;
      m_activeSaver = nullptr;
      switchComputer(saver, m_xSaver, m_ySaver, false);
    }
    m_activeSaver = nullptr;
  }
  for (const auto &entry : m_clients) {
    entry.second->screensaver(activated);
  }
}

void Server::handleSwitchToComputerEvent(const Event &event)
{
  const auto *info = dynamic_cast<const SwitchToComputerInfo *>(event.getDataObject());
  if (info == nullptr) {
    return;
  }
  const auto found = m_clients.find(info->getName());
  if (found == m_clients.end()) {
    log("%z5computer \"%s\" not active", info->getName().c_str());
    return;
  }
  jumpToComputer(found->second);
}

void Server::handleSwitchInDirectionEvent(const Event &event)
{
  const auto *info = dynamic_cast<const SwitchInDirectionInfo *>(event.getDataObject());
  if (info == nullptr) {
    return;
  }
  int32_t x = m_x;
  int32_t y = m_y;
  BaseClientProxy *dst = getNeighbor(m_active, info->getDirection(), x, y);
  if (dst == nullptr) {
    log("%z5no neighbor %s", Config::dirName(info->getDirection()));
    return;
  }
  jumpToComputer(dst);
}

void Server::handleToggleComputerEvent()
{
  std::vector<std::string> names;
  getClients(names);
  if (names.size() < 2) {
    log("%z1not enough computers to toggle");
    return;
  }
  const std::string active = getName(m_active);
  const auto current = std::find(names.begin(), names.end(), active);
  if (current == names.end()) {
    log("%z1current computer not found in list");
    return;
  }
  const auto next = std::next(current) == names.end() ? names.begin() : std::next(current);
  const auto found = m_clients.find(*next);
  if (found == m_clients.end()) {
    log("%z1next computer not active");
    return;
  }
  jumpToComputer(found->second);
}

void Server::handleKeyboardBroadcastEvent(const Event &event)
{
  const auto *info = dynamic_cast<const KeyboardBroadcastInfo *>(event.getDataObject());
  if (info == nullptr) {
    return;
  }
  const bool state = applyToggle(info->getState(), m_keyboardBroadcasting);
  if (state != m_keyboardBroadcasting || info->getTargets() != m_keyboardBroadcastComputers) {
    m_keyboardBroadcasting = state;
    m_keyboardBroadcastComputers = info->getTargets();
    log("%z4keyboard broadcasting %s: %s", state ? "on" : "off", m_keyboardBroadcastComputers.c_str());
  }
}

void Server::handleLockCursorToComputerEvent(const Event &event)
{
  const auto *info = dynamic_cast<const LockCursorToComputerInfo *>(event.getDataObject());
  if (info == nullptr) {
    return;
  }
  const bool state = applyToggle(info->getState(), m_lockedToComputer);
  if (state == m_lockedToComputer) {
    return;
  }
  m_lockedToComputer = state;
  log("%z3cursor %s current computer", state ? "locked to" : "unlocked from");
  m_primaryClient->reconfigure(getActivePrimarySides());
  if (!state) {
    stopRelativeMoves();
  }
}
