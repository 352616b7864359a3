#include "gui/workspace/WebBridge.h"

namespace brimlock::gui {

WebBridge::WebBridge(CommandHandler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler))
{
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

QString WebBridge::command(const QString &action, const QVariantMap &args)
{
  return m_handler(action, args);
}

} // namespace brimlock::gui
