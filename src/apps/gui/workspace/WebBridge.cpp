#include "gui/workspace/WebBridge.h"

#include <cmath>

namespace brimlock::gui {

namespace {

// The level as the page's meter shows it.
long shownPercent(double level)
{
  return std::lround(std::isfinite(level) ? level * 100.0 : 0.0);
}

} // namespace

WebBridge::WebBridge(CommandHandler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler))
{
  m_levelTimer.setSingleShot(true);
  m_levelTimer.setInterval(kLevelIntervalMs);
  connect(&m_levelTimer, &QTimer::timeout, this, &WebBridge::sendLevel);
}

bool WebBridge::publish(const QVariantMap &state)
{
  if (state == m_state) {
    return false;
  }
  m_state = state;
  emit stateChanged();
  return true;
}

void WebBridge::setInputLevel(double level)
{
  m_level = level;
  if (!m_levelTimer.isActive()) {
    sendLevel();
  }
}

void WebBridge::sendLevel()
{
  if (shownPercent(m_level) == shownPercent(m_sentLevel)) {
    return;
  }
  m_sentLevel = m_level;
  emit inputLevelChanged(m_level);
  m_levelTimer.start();
}

QString WebBridge::command(const QString &action, const QVariantMap &args)
{
  return m_handler(action, args);
}

} // namespace brimlock::gui
