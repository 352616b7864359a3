#pragma once

#include "gui/layout/KeySequence.h"

#include <QString>
#include <QStringList>

class QSettingsProxy;

// One thing a hotkey does: press or release keys or mouse buttons, switch
// computers, lock the cursor or restart the server. A plain copyable value;
// the setters take any number, the stored form and the configuration text
// are checked where they are read and written.
class Action
{
public:
  // The enumerators bear the keywords of the configuration text.
  // Stored and kept as int: a value read from the settings may lie outside.
  enum class Type {
    keyDown,
    keyUp,
    keystroke,
    switchToScreen,
    switchInDirection,
    switchToNextScreen,
    lockCursorToScreen,
    restartServer,
    mouseDown,
    mouseUp,
    mousebutton,
  };
  enum class SwitchDirection { left, right, up, down };
  enum class LockCursorMode { toggle, on, off };

  // Keys of one action inside its element of a hotkey's array "actions".
  struct SettingsKeys
  {
    inline static const QString ActionType = QStringLiteral("type");
    inline static const QString ComputerNames = QStringLiteral("typeScreenNames");
    inline static const QString ComputerName = QStringLiteral("typeScreenName");
    inline static const QString SwitchToComputer = QStringLiteral("switchScreenName");
    inline static const QString SwitchDirection = QStringLiteral("switchInDirection");
    inline static const QString LockToComputer = QStringLiteral("lockCursorToScreen");
    inline static const QString ActiveOnRelease = QStringLiteral("activeOnRelease");
    inline static const QString HasComputers = QStringLiteral("hasScreens");
    inline static const QString RestartServer = QStringLiteral("restartServer");
  };

  static const QString m_commandTemplate;
  static const QStringList m_actionTypeNames;
  static const QStringList m_switchDirectionNames;
  static const QStringList m_lockCursorModeNames;

  // The action's text in the configuration text, for example
  // "keystroke(Control+Alt+Delete,*)" or "switchToNextScreen". Empty when
  // the type, direction or lock mode lies outside its range (isWritable).
  QString text() const;
  // Type, direction and lock mode lie within their ranges.
  bool isWritable() const;
  // The computer names the text writes: the switch target or the listed
  // targets of a key action.
  QStringList namesInText() const;

  // Reads the element the proxy is positioned on. False, and the action
  // left unusable, when the stored type, direction or lock mode lies
  // outside its range: such an action has no text the core would read.
  bool loadSettings(QSettingsProxy &settings);
  void saveSettings(QSettingsProxy &settings) const;

  const KeySequence &keySequence() const { return m_keySequence; }
  void setKeySequence(const KeySequence &sequence) { m_keySequence = sequence; }
  int type() const { return m_type; }
  void setType(int type) { m_type = type; }
  const QStringList &typeComputerNames() const { return m_typeComputerNames; }
  void addComputer(const QString &name);
  void removeComputer(const QString &name);
  // Points every reference to the computer (switch target and computer list) at its new name.
  void renameComputer(const QString &from, const QString &to);
  void clearComputers() { m_typeComputerNames.clear(); }
  const QString &switchComputerName() const { return m_switchComputerName; }
  void setSwitchComputerName(const QString &name) { m_switchComputerName = name; }
  int switchDirection() const { return m_switchDirection; }
  void setSwitchDirection(int direction) { m_switchDirection = direction; }
  int lockCursorMode() const { return m_lockCursorMode; }
  void setLockCursorMode(int mode) { m_lockCursorMode = mode; }
  bool activeOnRelease() const { return m_activeOnRelease; }
  void setActiveOnRelease(bool onRelease) { m_activeOnRelease = onRelease; }
  bool haveComputers() const { return m_haveComputers; }
  void setHaveComputers(bool haveComputers) { m_haveComputers = haveComputers; }
  bool restartServer() const { return m_restartServer; }
  void setRestartServer(bool restart) { m_restartServer = restart; }

  bool operator==(const Action &other) const = default;

private:
  bool isKeyOrMouseAction() const;
  // A key action restricted to listed computers writes their names.
  bool writesComputerList() const;

  KeySequence m_keySequence;
  int m_type = static_cast<int>(Type::keystroke);
  QStringList m_typeComputerNames;
  QString m_switchComputerName;
  int m_switchDirection = static_cast<int>(SwitchDirection::left);
  int m_lockCursorMode = static_cast<int>(LockCursorMode::toggle);
  bool m_activeOnRelease = false;
  bool m_haveComputers = false;
  bool m_restartServer = false;
};
