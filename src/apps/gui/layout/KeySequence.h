#pragma once

#include <QList>
#include <QString>

class QSettingsProxy;

// A key combination or mouse button as the user recorded it: a list of
// entries in the order recorded. An entry is a mouse button (Qt's button
// value, 1 to 31), a set of Qt keyboard-modifier bits (Shift, Control, Alt,
// Meta) or a Qt key code. A plain copyable value.
class KeySequence
{
public:
  // At most this many entries are recorded.
  static constexpr int kMaxEntries = 4;

  // Records one key event with the modifier bits held at that moment. A
  // modifier key appends the bits not yet recorded as one entry; any other
  // key with a name ends the sequence. True when the sequence is complete.
  bool appendKey(int key, int modifiers);
  bool appendMouseButton(int button);

  // Not empty and its last entry is a mouse button.
  bool isMouseButton() const;
  // The names of the entries joined by "+", as the server configuration
  // text writes them.
  QString toString() const;
  // The name of one entry; empty for a key that has no name.
  static QString keyToString(int key);

  void loadSettings(QSettingsProxy &settings);
  void saveSettings(QSettingsProxy &settings) const;

  const QList<int> &sequence() const { return m_sequence; }
  int modifiers() const { return m_modifiers; }
  bool isValid() const { return m_isValid; }

  bool operator==(const KeySequence &other) const = default;

private:
  QList<int> m_sequence;
  // The modifier bits already appended while recording.
  int m_modifiers = 0;
  bool m_isValid = false;
};
