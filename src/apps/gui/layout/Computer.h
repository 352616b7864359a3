#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

class QSettingsProxy;

// One cell of the server layout's grid: free when its name is empty,
// otherwise a computer with its aliases and the options the core reads from
// its "computer_%1" settings group. A plain copyable value; the picture takes
// no part in comparisons.
//
// Only the layout model reads and writes that group (ServerConfig::commit is
// its one writer), so every key of a computer's record is named in this
// class's source alone.
class Computer
{
public:
  enum Modifier { Shift, Ctrl, Alt, Meta, Super, AltGr, None, NumModifiers };
  enum SwitchCorner { TopLeft, TopRight, BottomLeft, BottomRight, NumSwitchCorners };
  enum Fix { CapsLock, NumLock, ScrollLock, XTest, NumFixes };

  // The largest switch-corner size a record may hold.
  static constexpr int kMaxSwitchCornerSize = 999;

  explicit Computer(const QString &name = QString());

  // Reads the name from the array element the proxy is positioned on and,
  // for an occupied cell, the options from the settings.
  void loadSettings(QSettingsProxy &settings);
  // Takes the weak-focus choice the settings hold for an occupied cell, when
  // they hold one; the proxy stands at the top level.
  void loadWeakX11Focus(const QSettingsProxy &settings);
  // Writes the name into the array element and, for an occupied cell, the
  // options into the settings; the weak-focus choice only once one was given.
  void saveSettings(QSettingsProxy &settings) const;

  // The settings group of the computer with this name.
  static QString recordGroup(const QString &name);
  // Whether a top-level settings group is a computer's record.
  static bool isRecordGroup(const QString &group);

  // The cell's header line in the links section.
  QString screensSection() const;

  // 0 to 5 for a modifier name or its translated label, 6 for "none", -1
  // for anything else.
  static int modifierFromText(const QString &text);
  // "shift" to "altgr" and "none" for 0 to 6; empty for any other value.
  static QString modifierToText(int modifier);

  const QPixmap &pixmap() const { return m_pixmap; }
  // The whole modifier mapping, switch corners and fixes, by index.
  const QList<int> &modifiers() const { return m_modifiers; }
  const QList<bool> &switchCorners() const { return m_switchCorners; }
  const QList<bool> &fixes() const { return m_fixes; }
  const QString &name() const { return m_name; }
  void setName(const QString &name) { m_name = name; }
  bool isNull() const { return m_name.isEmpty(); }
  const QStringList &aliases() const { return m_aliases; }
  QStringList &aliases() { return m_aliases; }
  // The modifier this computer receives for the one at index (Modifier).
  int modifier(int index) const { return m_modifiers.at(index); }
  void setModifier(int index, int modifier) { m_modifiers[index] = modifier; }
  bool switchCorner(int corner) const { return m_switchCorners.at(corner); }
  void setSwitchCorner(int corner, bool on) { m_switchCorners[corner] = on; }
  int switchCornerSize() const { return m_switchCornerSize; }
  void setSwitchCornerSize(int size) { m_switchCornerSize = size; }
  bool fix(int fix) const { return m_fixes.at(fix); }
  void setFix(int fix, bool on) { m_fixes[fix] = on; }
  bool isServer() const { return m_isServer; }
  void markAsServer(bool isServer = true) { m_isServer = isServer; }
  bool swapped() const { return m_swapped; }
  void setSwapped(bool swapped) { m_swapped = swapped; }
  // The weak X11 focus option the core passes to this computer: unset until
  // one is given or the settings hold one; while unset, the save leaves the
  // settings as they are.
  std::optional<bool> weakX11Focus() const { return m_weakX11Focus; }
  void setWeakX11Focus(bool weak) { m_weakX11Focus = weak; }

  bool operator==(const Computer &other) const;

private:
  QPixmap m_pixmap;
  QString m_name;
  QStringList m_aliases;
  QList<int> m_modifiers;
  QList<bool> m_switchCorners;
  int m_switchCornerSize = 0;
  QList<bool> m_fixes;
  bool m_swapped = false;
  bool m_isServer = false;
  std::optional<bool> m_weakX11Focus;
};
