#include "gui/layout/KeySequence.h"

#include "gui/layout/StoredArray.h"
#include "settings/QSettingsProxy.h"

#include <QDebug>
#include <QHash>
#include <QStringList>

namespace {

const QString kKeysArray = QStringLiteral("keys");
const QString kKeyValue = QStringLiteral("key");

// Entries below this are mouse buttons.
constexpr int kMouseButtonLimit = 32;

struct ModifierName
{
  int m_bit;
  const char *m_name;
};

// In the order their names are joined.
constexpr ModifierName kModifierNames[] = {
    {Qt::ShiftModifier, "Shift"},
    {Qt::ControlModifier, "Control"},
    {Qt::AltModifier, "Alt"},
    {Qt::MetaModifier, "Meta"},
};

constexpr int kModifierBits = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isModifierKey(int key)
{
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
         key == Qt::Key_Menu;
}

// Qt's button values to the core's button numbers (1 left, 2 middle, 3 right,
// then the two extra buttons).
QString mouseButtonName(int button)
{
  switch (button) {
  case Qt::LeftButton:
    return QStringLiteral("1");
  case Qt::MiddleButton:
    return QStringLiteral("2");
  case Qt::RightButton:
    return QStringLiteral("3");
  case Qt::BackButton:
    return QStringLiteral("4");
  case Qt::ForwardButton:
    return QStringLiteral("5");
  default:
    qDebug() << "unknown key" << button;
    return QStringLiteral("4");
  }
}

const QHash<int, QString> &namedKeys()
{
  static const QHash<int, QString> names = {
      {Qt::Key_Space, QStringLiteral("Space")},
      // The configuration reader takes "#" for a comment and parentheses
      // for argument lists, so these keys are written by name.
      {Qt::Key_NumberSign, QStringLiteral("Number")},
      {Qt::Key_ParenLeft, QStringLiteral("ParenthesisL")},
      {Qt::Key_ParenRight, QStringLiteral("ParenthesisR")},
      {Qt::Key_Plus, QStringLiteral("Plus")},
      {Qt::Key_Comma, QStringLiteral("Comma")},
      {Qt::Key_Semicolon, QStringLiteral("Semicolon")},
      {Qt::Key_Escape, QStringLiteral("Escape")},
      {Qt::Key_Tab, QStringLiteral("Tab")},
      {Qt::Key_Backtab, QStringLiteral("LeftTab")},
      {Qt::Key_Backspace, QStringLiteral("BackSpace")},
      {Qt::Key_Return, QStringLiteral("Return")},
      {Qt::Key_Enter, QStringLiteral("KP_Enter")},
      {Qt::Key_Insert, QStringLiteral("Insert")},
      {Qt::Key_Delete, QStringLiteral("Delete")},
      {Qt::Key_Pause, QStringLiteral("Pause")},
      {Qt::Key_Print, QStringLiteral("Print")},
      {Qt::Key_SysReq, QStringLiteral("SysReq")},
      {Qt::Key_Clear, QStringLiteral("Clear")},
      {Qt::Key_Home, QStringLiteral("Home")},
      {Qt::Key_End, QStringLiteral("End")},
      {Qt::Key_Left, QStringLiteral("Left")},
      {Qt::Key_Up, QStringLiteral("Up")},
      {Qt::Key_Right, QStringLiteral("Right")},
      {Qt::Key_Down, QStringLiteral("Down")},
      {Qt::Key_PageUp, QStringLiteral("PageUp")},
      {Qt::Key_PageDown, QStringLiteral("PageDown")},
      {Qt::Key_CapsLock, QStringLiteral("CapsLock")},
      {Qt::Key_NumLock, QStringLiteral("NumLock")},
      {Qt::Key_ScrollLock, QStringLiteral("ScrollLock")},
      {Qt::Key_Menu, QStringLiteral("Menu")},
      {Qt::Key_Help, QStringLiteral("Help")},
      {Qt::Key_Back, QStringLiteral("WWWBack")},
      {Qt::Key_Forward, QStringLiteral("WWWForward")},
      {Qt::Key_Stop, QStringLiteral("WWWStop")},
      {Qt::Key_Refresh, QStringLiteral("WWWRefresh")},
      {Qt::Key_VolumeDown, QStringLiteral("AudioDown")},
      {Qt::Key_VolumeMute, QStringLiteral("AudioMute")},
      {Qt::Key_VolumeUp, QStringLiteral("AudioUp")},
      {Qt::Key_MediaPlay, QStringLiteral("AudioPlay")},
      {Qt::Key_MediaStop, QStringLiteral("AudioStop")},
      {Qt::Key_MediaPrevious, QStringLiteral("AudioPrev")},
      {Qt::Key_MediaNext, QStringLiteral("AudioNext")},
      {Qt::Key_HomePage, QStringLiteral("WWWHome")},
      {Qt::Key_Favorites, QStringLiteral("WWWFavorites")},
      {Qt::Key_Search, QStringLiteral("WWWSearch")},
      {Qt::Key_Standby, QStringLiteral("Sleep")},
      {Qt::Key_LaunchMail, QStringLiteral("AppMail")},
      {Qt::Key_LaunchMedia, QStringLiteral("AppMedia")},
      {Qt::Key_Launch0, QStringLiteral("AppUser1")},
      {Qt::Key_Launch1, QStringLiteral("AppUser2")},
      {Qt::Key_Select, QStringLiteral("Select")},
  };
  return names;
}

} // namespace

bool KeySequence::appendKey(int key, int modifiers)
{
  if (m_sequence.size() >= kMaxEntries) {
    return true;
  }
  if (isModifierKey(key)) {
    const int added = modifiers & ~m_modifiers;
    if (added != 0) {
      m_sequence.append(added);
      m_modifiers |= added;
    }
    return false;
  }
  if (key == Qt::Key_AltGr) {
    return false;
  }
  if (keyToString(key).isEmpty()) {
    return false;
  }
  m_sequence.append(key);
  m_isValid = true;
  return true;
}

bool KeySequence::appendMouseButton(int button)
{
  return appendKey(button, 0);
}

bool KeySequence::isMouseButton() const
{
  return !m_sequence.isEmpty() && m_sequence.last() < kMouseButtonLimit;
}

QString KeySequence::toString() const
{
  QStringList names;
  for (const int entry : m_sequence) {
    names.append(keyToString(entry));
  }
  return names.join(QLatin1Char('+'));
}

QString KeySequence::keyToString(int key)
{
  if (key == 0) {
    return QString();
  }
  if (key >= 1 && key < kMouseButtonLimit) {
    return mouseButtonName(key);
  }
  if ((key & kModifierBits) != 0) {
    // Every bit of an entry is named: the core reads "Shift+Control" as both.
    QStringList names;
    for (const ModifierName &modifier : kModifierNames) {
      if ((key & modifier.m_bit) != 0) {
        names.append(QLatin1String(modifier.m_name));
      }
    }
    return names.join(QLatin1Char('+'));
  }

  const int code = key & ~(kModifierBits | Qt::KeypadModifier);
  const auto named = namedKeys().constFind(code);
  if (named != namedKeys().cend()) {
    return named.value();
  }
  // Printable ASCII stands for itself (letters in lower case); control
  // characters take the escaped form below, which the reader also accepts.
  if (code > 0x20 && code < 0x7f) {
    return QString(QChar(code).toLower());
  }
  if (code >= Qt::Key_F1 && code <= Qt::Key_F35) {
    return QStringLiteral("F%1").arg(code - Qt::Key_F1 + 1);
  }
  if (code > 0xffff) {
    return QString();
  }
  return QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0')).toLower();
}

void KeySequence::loadSettings(QSettingsProxy &settings)
{
  m_sequence.clear();
  const int count = beginReadStoredArray(settings, kKeysArray);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    m_sequence.append(settings.value(kKeyValue, 0).toInt());
  }
  settings.endArray();
  m_modifiers = 0;
  m_isValid = true;
}

void KeySequence::saveSettings(QSettingsProxy &settings) const
{
  settings.beginWriteArray(kKeysArray);
  for (int i = 0; i < m_sequence.size(); ++i) {
    settings.setArrayIndex(i);
    settings.setValue(kKeyValue, m_sequence.at(i));
  }
  settings.endArray();
}
