#include "protocol/KeyboardLayoutManager.h"

#include "protocol/PeerText.h"
#include "runtime/Log.h"

#include <algorithm>

namespace brimlock {

namespace {

const std::size_t kLayoutCodeLength = 2;

std::string join(const std::vector<std::string> &codes)
{
  std::string text;
  for (const std::string &code : codes) {
    if (!text.empty()) {
      text += ", ";
    }
    text += code;
  }
  return text;
}

bool holds(const std::vector<std::string> &codes, const std::string &code)
{
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

KeyboardLayoutManager::KeyboardLayoutManager(const std::vector<std::string> &localLayouts)
    : m_localLayouts(localLayouts)
{
  brimlock::log("%z3local layouts: %s", join(m_localLayouts).c_str());
}

void KeyboardLayoutManager::setRemoteLayouts(std::string_view layouts)
{
  if (layouts.size() % kLayoutCodeLength != 0) {
    brimlock::log("%z1remote layouts are the incorrect size, can not process them");
    return;
  }
  m_remoteLayouts.clear();
  for (std::size_t at = 0; at < layouts.size(); at += kLayoutCodeLength) {
    m_remoteLayouts.emplace_back(layouts.substr(at, kLayoutCodeLength));
  }
  brimlock::log("%z3remote layouts: %s", printablePeerText(join(m_remoteLayouts)).c_str());
}

std::string KeyboardLayoutManager::getMissedLayouts() const
{
  std::vector<std::string> missed;
  if (!m_localLayouts.empty()) {
    for (const std::string &code : m_remoteLayouts) {
      if (!holds(m_localLayouts, code)) {
        missed.push_back(code);
      }
    }
  }
  return join(missed);
}

bool KeyboardLayoutManager::isLayoutInstalled(const std::string &layout) const
{
  return m_localLayouts.empty() || holds(m_localLayouts, layout);
}

std::string KeyboardLayoutManager::getSerializedLocalLayouts() const
{
  std::string text;
  for (const std::string &code : m_localLayouts) {
    text += code;
  }
  return text;
}

} // namespace brimlock
