#include "gui/layout/Hotkey.h"

#include "gui/layout/StoredArray.h"
#include "settings/QSettingsProxy.h"

#include <QStringList>
#include <QTextStream>

QString Hotkey::text() const
{
  const QString &condition = m_keySequence.isMouseButton() ? kMousebutton : kKeystroke;
  return condition.arg(m_keySequence.toString());
}

void Hotkey::addAction(const Action &action)
{
  if (!m_actions.contains(action)) {
    m_actions.append(action);
  }
}

void Hotkey::removeActionAt(int index)
{
  if (index >= 0 && index < m_actions.size()) {
    m_actions.removeAt(index);
  }
}

void Hotkey::loadSettings(QSettingsProxy &settings)
{
  m_keySequence.loadSettings(settings);
  m_actions.clear();
  const int count = beginReadStoredArray(settings, kSectionActions);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    Action action;
    if (action.loadSettings(settings)) {
      m_actions.append(action);
    }
  }
  settings.endArray();
}

void Hotkey::saveSettings(QSettingsProxy &settings) const
{
  m_keySequence.saveSettings(settings);
  settings.beginWriteArray(kSectionActions);
  for (int i = 0; i < m_actions.size(); ++i) {
    settings.setArrayIndex(i);
    m_actions.at(i).saveSettings(settings);
  }
  settings.endArray();
}

QTextStream &operator<<(QTextStream &stream, const Hotkey &hotkey)
{
  if (hotkey.actions().isEmpty()) {
    return stream;
  }
  QStringList onPress;
  QStringList onRelease;
  for (const Action &action : hotkey.actions()) {
    (action.activeOnRelease() ? onRelease : onPress).append(action.text());
  }
  QString line = QStringLiteral("\t%1 = ").arg(hotkey.text());
  line += onPress.join(QStringLiteral(", "));
  if (!onRelease.isEmpty()) {
    line += QStringLiteral("; ") + onRelease.join(QStringLiteral(", "));
  }
  line += QLatin1Char('\n');
  stream << line;
  return stream;
}
