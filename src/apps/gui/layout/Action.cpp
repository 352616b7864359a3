#include "gui/layout/Action.h"

#include "gui/layout/StoredArray.h"
#include "settings/QSettingsProxy.h"

#include <QDebug>

#include <algorithm>

const QString Action::m_commandTemplate = QStringLiteral("(%1)");
const QStringList Action::m_actionTypeNames = {
    QStringLiteral("keyDown"),
    QStringLiteral("keyUp"),
    QStringLiteral("keystroke"),
    QStringLiteral("switchToScreen"),
    QStringLiteral("switchInDirection"),
    QStringLiteral("switchToNextScreen"),
    QStringLiteral("lockCursorToScreen"),
    QStringLiteral("restartServer"),
    QStringLiteral("mouseDown"),
    QStringLiteral("mouseUp"),
    QStringLiteral("mousebutton"),
};
const QStringList Action::m_switchDirectionNames = {QStringLiteral("left"), QStringLiteral("right"),
                                                    QStringLiteral("up"), QStringLiteral("down")};
const QStringList Action::m_lockCursorModeNames = {QStringLiteral("toggle"), QStringLiteral("on"),
                                                   QStringLiteral("off")};

namespace {

bool inRange(int value, const QStringList &names)
{
  return value >= 0 && value < names.size();
}

// The offset of the press, release and click keywords within the key group
// (keyDown, keyUp, keystroke) and the mouse group (mouseDown, mouseUp,
// mousebutton); -1 for the other types.
int pressKind(int type)
{
  if (type >= static_cast<int>(Action::Type::keyDown) && type <= static_cast<int>(Action::Type::keystroke)) {
    return type - static_cast<int>(Action::Type::keyDown);
  }
  if (type >= static_cast<int>(Action::Type::mouseDown) &&
      type <= static_cast<int>(Action::Type::mousebutton)) {
    return type - static_cast<int>(Action::Type::mouseDown);
  }
  return -1;
}

} // namespace

bool Action::isKeyOrMouseAction() const
{
  return pressKind(m_type) >= 0;
}

bool Action::writesComputerList() const
{
  return isKeyOrMouseAction() && !m_keySequence.isMouseButton() && m_haveComputers &&
         !m_typeComputerNames.isEmpty();
}

bool Action::isWritable() const
{
  return inRange(m_type, m_actionTypeNames) && inRange(m_switchDirection, m_switchDirectionNames) &&
         inRange(m_lockCursorMode, m_lockCursorModeNames);
}

QString Action::text() const
{
  if (!isWritable()) {
    return QString();
  }

  const int kind = pressKind(m_type);
  if (kind >= 0) {
    // The sequence decides between the key and the mouse keywords: the core
    // reads a key sequence only in a key action and a button only in a
    // mouse action.
    const bool mouse = m_keySequence.isMouseButton();
    const Type first = mouse ? Type::mouseDown : Type::keyDown;
    QString argument = m_keySequence.toString();
    if (!mouse) {
      argument += QLatin1Char(',');
      argument += writesComputerList() ? m_typeComputerNames.join(QLatin1Char(':')) : QStringLiteral("*");
    }
    return m_actionTypeNames.at(static_cast<int>(first) + kind) + m_commandTemplate.arg(argument);
  }

  const QString &keyword = m_actionTypeNames.at(m_type);
  switch (static_cast<Type>(m_type)) {
  case Type::switchToScreen:
    return keyword + m_commandTemplate.arg(m_switchComputerName);
  case Type::switchInDirection:
    return keyword + m_commandTemplate.arg(m_switchDirectionNames.at(m_switchDirection));
  case Type::lockCursorToScreen:
    return keyword + m_commandTemplate.arg(m_lockCursorModeNames.at(m_lockCursorMode));
  default:
    return keyword;
  }
}

QStringList Action::namesInText() const
{
  if (m_type == static_cast<int>(Type::switchToScreen)) {
    return {m_switchComputerName};
  }
  return writesComputerList() ? m_typeComputerNames : QStringList();
}

void Action::addComputer(const QString &name)
{
  if (!m_typeComputerNames.contains(name)) {
    m_typeComputerNames.append(name);
  }
}

void Action::removeComputer(const QString &name)
{
  m_typeComputerNames.removeAll(name);
}

void Action::renameComputer(const QString &from, const QString &to)
{
  if (m_switchComputerName == from) {
    m_switchComputerName = to;
  }
  std::replace(m_typeComputerNames.begin(), m_typeComputerNames.end(), from, to);
}

bool Action::loadSettings(QSettingsProxy &settings)
{
  m_keySequence.loadSettings(settings);
  m_type = settings.value(SettingsKeys::ActionType, 0).toInt();
  m_typeComputerNames.clear();
  const int count = beginReadStoredArray(settings, SettingsKeys::ComputerNames);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    m_typeComputerNames.append(settings.value(SettingsKeys::ComputerName).toString());
  }
  settings.endArray();
  m_switchComputerName = settings.value(SettingsKeys::SwitchToComputer).toString();
  m_switchDirection = settings.value(SettingsKeys::SwitchDirection, 0).toInt();
  m_lockCursorMode = settings.value(SettingsKeys::LockToComputer, 0).toInt();
  m_activeOnRelease = settings.value(SettingsKeys::ActiveOnRelease, false).toBool();
  m_haveComputers = settings.value(SettingsKeys::HasComputers, false).toBool();
  m_restartServer = settings.value(SettingsKeys::RestartServer, false).toBool();

  if (!isWritable()) {
    qWarning().noquote() << QStringLiteral(
                                "stored hotkey action refused: type %1, direction %2, lock mode %3")
                                .arg(m_type)
                                .arg(m_switchDirection)
                                .arg(m_lockCursorMode);
    return false;
  }
  return true;
}

void Action::saveSettings(QSettingsProxy &settings) const
{
  m_keySequence.saveSettings(settings);
  settings.setValue(SettingsKeys::ActionType, m_type);
  settings.beginWriteArray(SettingsKeys::ComputerNames);
  for (int i = 0; i < m_typeComputerNames.size(); ++i) {
    settings.setArrayIndex(i);
    settings.setValue(SettingsKeys::ComputerName, m_typeComputerNames.at(i));
  }
  settings.endArray();
  settings.setValue(SettingsKeys::SwitchToComputer, m_switchComputerName);
  settings.setValue(SettingsKeys::SwitchDirection, m_switchDirection);
  settings.setValue(SettingsKeys::LockToComputer, m_lockCursorMode);
  settings.setValue(SettingsKeys::ActiveOnRelease, m_activeOnRelease);
  settings.setValue(SettingsKeys::HasComputers, m_haveComputers);
  settings.setValue(SettingsKeys::RestartServer, m_restartServer);
}
