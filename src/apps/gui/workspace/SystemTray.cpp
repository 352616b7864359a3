#include "gui/workspace/SystemTray.h"

#include <QSystemTrayIcon>

namespace brimlock::gui {

namespace {

std::optional<bool> &decided()
{
  static std::optional<bool> available;
  return available;
}

} // namespace

bool systemTrayAvailable()
{
  return decided().value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void setSystemTrayAvailableForTesting(std::optional<bool> available)
{
  decided() = available;
}

} // namespace brimlock::gui
