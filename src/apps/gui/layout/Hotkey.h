#pragma once

#include "gui/layout/Action.h"
#include "gui/layout/KeySequence.h"

#include <QList>
#include <QString>

class QSettingsProxy;
class QTextStream;

// A trigger (keys or a mouse button pressed on the server) with the actions
// it runs, in order. A plain copyable value.
class Hotkey
{
public:
  inline static const QString kKeystroke = QStringLiteral("keystroke(%1)");
  inline static const QString kMousebutton = QStringLiteral("mousebutton(%1)");
  inline static const QString kSectionActions = QStringLiteral("actions");

  // The condition in the configuration text: "mousebutton(...)" or "keystroke(...)".
  QString text() const;

  const KeySequence &keySequence() const { return m_keySequence; }
  void setKeySequence(const KeySequence &sequence) { m_keySequence = sequence; }
  const QList<Action> &actions() const { return m_actions; }
  // index must lie within actions().
  Action &actionAt(int index) { return m_actions[index]; }
  // Appends the action unless an equal one is already held.
  void addAction(const Action &action);
  // An index outside the list is ignored.
  void removeActionAt(int index);

  // Reads the element the proxy is positioned on. A stored action that has
  // no text form is left out (and logged).
  void loadSettings(QSettingsProxy &settings);
  void saveSettings(QSettingsProxy &settings) const;

  bool operator==(const Hotkey &other) const = default;

private:
  KeySequence m_keySequence;
  QList<Action> m_actions;
};

// One line of the options section: "\t<condition> = <press actions>", then
// "; " and the release actions when there are any; nothing for a hotkey
// without actions.
QTextStream &operator<<(QTextStream &stream, const Hotkey &hotkey);
