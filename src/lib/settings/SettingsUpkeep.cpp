// The upkeep that runs at every opening of a settings file: it carries the
// values of older key names over to the current keys, then removes what
// nothing reads, and makes sure the computer has a name. Each step only fills
// absent keys or removes keys, so running it again changes nothing.

#include "settings/Settings.h"

#include "settings/LogLevel.h"

#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>

#include <algorithm>
#include <limits>

namespace {

const QString kOldComputerPrefix = QStringLiteral("screen_");
const QString kComputerPrefix = QStringLiteral("computer_");
const QString kInternalConfig = QStringLiteral("internalConfig");
const QString kOldComputers = QStringLiteral("screens");

// The indices of the elements of an array that are really present (and
// within its stated size), in order. A damaged size can claim any count; only
// what is there is read.
QList<int> presentIndices(QSettings &settings, const QString &array)
{
  const int size = settings.beginReadArray(array);
  settings.endArray();
  QList<int> indices;
  settings.beginGroup(array);
  for (const QString &group : settings.childGroups()) {
    bool isNumber = false;
    const int number = group.toInt(&isNumber);
    if (isNumber && number >= 1 && number <= size) {
      indices.append(number - 1);
    }
  }
  settings.endGroup();
  std::sort(indices.begin(), indices.end());
  return indices;
}

// The items of an inner array of the current element, indexed by position;
// only the first `positions` positions are wanted.
QList<QVariant> readItems(QSettings &settings, const QString &array, const QString &item, int positions)
{
  QList<QVariant> items;
  const QList<int> indices = presentIndices(settings, array);
  const int size = indices.isEmpty() ? 0 : std::min(indices.last() + 1, positions);
  settings.beginReadArray(array);
  for (int index = 0; index < size; ++index) {
    settings.setArrayIndex(index);
    items.append(settings.value(item));
  }
  settings.endArray();
  return items;
}

} // namespace

void Settings::runUpkeep()
{
  upgradeSettings();
  cleanSettings();
  cleanStateSettings();
  setUpComputerName();
  m_settings->sync();
  m_state->sync();
  watchSettingsFile();
}

void Settings::upgradeSettings()
{
  if (!LogLevel::m_levelOptions.contains(m_settings->value(Log::Level).toString(), Qt::CaseInsensitive)) {
    m_settings->setValue(Log::Level, defaultValue(Log::Level));
  }

  // Only a leading "screen_" names an old computer group: a computer may well
  // be called "big_screen_1".
  for (const QString &key : m_settings->allKeys()) {
    if (key.startsWith(kOldComputerPrefix)) {
      m_settings->setValue(kComputerPrefix + key.mid(kOldComputerPrefix.size()), m_settings->value(key));
    }
  }

  for (auto it = m_upgradedMap.cbegin(); it != m_upgradedMap.cend(); ++it) {
    const QString &oldKey = it.key();
    const QString &newKey = it.value();
    if (m_settings->contains(newKey) || !m_settings->contains(oldKey)) {
      continue;
    }
    const QVariant old = m_settings->value(oldKey);
    if (oldKey == InternalConfig::Protocol) {
      // Only the two old dialect numbers have a name; for any other the key
      // stays absent, so that the default dialect applies.
      const int number = old.toInt();
      if (number == 1) {
        m_settings->setValue(newKey, QStringLiteral("quillet"));
      } else if (number == 0) {
        m_settings->setValue(newKey, QStringLiteral("halvern"));
      }
    } else if (oldKey == InternalConfig::ClipboardSharingSize) {
      m_settings->setValue(newKey, old.toUInt() >> 10);
    } else if (newKey == Core::ComputerName) {
      m_settings->setValue(newKey, cleanComputerName(old.toString()));
    } else {
      m_settings->setValue(newKey, old);
    }
  }

  upgradeOldComputers();
}

void Settings::upgradeOldComputers()
{
  static const QStringList fixKeys = {Computer::HalfDuplexCapsLock, Computer::HalfDuplexNumLock,
                                      Computer::HalfDuplexScrollLock, Computer::XtestIsXineramaUnaware};
  static const QStringList cornerKeys = {Computer::SwitchCornerTopLeft, Computer::SwitchCornerTopRight,
                                         Computer::SwitchCornerBottomLeft, Computer::SwitchCornerBottomRight};
  static const QStringList modifierKeys = {Computer::ModifierShift, Computer::ModifierCtrl,
                                           Computer::ModifierAlt,   Computer::ModifierMeta,
                                           Computer::ModifierSuper, Computer::ModifierAltGr};

  m_settings->beginGroup(kInternalConfig);
  const QList<int> elements = presentIndices(*m_settings, kOldComputers);
  m_settings->endGroup();

  for (const int element : elements) {
    m_settings->beginGroup(kInternalConfig);
    m_settings->beginReadArray(kOldComputers);
    m_settings->setArrayIndex(element);
    const QString name = m_settings->value(QStringLiteral("name")).toString();
    if (name.isEmpty()) {
      m_settings->endArray();
      m_settings->endGroup();
      continue;
    }
    const int cornerSize = m_settings->value(QStringLiteral("switchCornerSize")).toInt();
    const QList<QVariant> fixes =
        readItems(*m_settings, QStringLiteral("fixArray"), QStringLiteral("fix"), fixKeys.size());
    const QList<QVariant> corners = readItems(*m_settings, QStringLiteral("switchCornerArray"),
                                              QStringLiteral("switchCorner"), cornerKeys.size());
    const QList<QVariant> modifiers = readItems(*m_settings, QStringLiteral("modifierArray"),
                                                QStringLiteral("modifier"), modifierKeys.size());
    QStringList aliases;
    for (const QVariant &alias : readItems(*m_settings, QStringLiteral("aliasArray"), QStringLiteral("alias"),
                                           std::numeric_limits<int>::max())) {
      if (!aliases.contains(alias.toString())) {
        aliases.append(alias.toString());
      }
    }
    m_settings->endArray();
    m_settings->endGroup();

    const auto fillIfAbsent = [this, &name](const QString &key, const QVariant &value) {
      const QString computerKey = key.arg(name);
      if (!m_settings->contains(computerKey)) {
        m_settings->setValue(computerKey, value);
      }
    };
    fillIfAbsent(Computer::Name, name);
    fillIfAbsent(Computer::SwitchCornerSize, cornerSize);
    for (int position = 0; position < fixKeys.size(); ++position) {
      fillIfAbsent(fixKeys.at(position), fixes.value(position, false).toBool());
    }
    for (int position = 0; position < cornerKeys.size(); ++position) {
      fillIfAbsent(cornerKeys.at(position), corners.value(position, false).toBool());
    }
    for (int position = 0; position < modifierKeys.size(); ++position) {
      const int modifier = modifiers.value(position, -1).toInt();
      fillIfAbsent(modifierKeys.at(position), keyboardModifierToOption(modifier == -1 ? position : modifier));
    }
    // An empty list would be stored as an invalid value, which the next
    // clean-up removes again; absent, it reads as the same empty list.
    if (!aliases.isEmpty()) {
      fillIfAbsent(Computer::Aliases, aliases);
    }
  }
}

void Settings::cleanSettings()
{
  // In portable mode the state keys live in the settings file.
  const bool keepStateKeys = isPortableMode();
  for (const QString &key : m_settings->allKeys()) {
    if (m_oldServerConfigKeys.contains(key) || key.startsWith(kOldComputerPrefix)) {
      m_settings->remove(key);
      continue;
    }
    if (key.startsWith(kInternalConfig)) {
      continue;
    }
    const QString group = key.section(QLatin1Char('/'), 0, 0);
    const bool isStateKey = keepStateKeys && m_stateKeys.contains(key);
    if (!isStateKey && m_validGroup.contains(group) && !m_validKeys.contains(key)) {
      m_settings->remove(key);
      continue;
    }
    if (!m_settings->value(key).isValid()) {
      m_settings->remove(key);
    }
  }
}

void Settings::cleanStateSettings()
{
  for (const QString &key : m_state->allKeys()) {
    if (!m_stateKeys.contains(key)) {
      m_state->remove(key);
      continue;
    }
    const QVariant value = m_state->value(key);
    if (value.toString().isEmpty() && !value.toRect().isValid()) {
      m_state->remove(key);
    }
  }
}

void Settings::setUpComputerName()
{
  if (m_settings->value(Core::ComputerName).toString().isEmpty()) {
    m_settings->setValue(Core::ComputerName, cleanComputerName(QSysInfo::machineHostName()));
  }
}

QString Settings::cleanComputerName(const QString &name)
{
  // Without options the word class is the ASCII one.
  static const QRegularExpression illegal(QStringLiteral("[^\\w\\-\\.]"));
  static const QString edges = QStringLiteral("-_.");
  QString clean = name.simplified().replace(QLatin1Char(' '), QLatin1Char('_')).remove(illegal);
  while (!clean.isEmpty() && edges.contains(clean.front())) {
    clean.remove(0, 1);
  }
  while (!clean.isEmpty() && edges.contains(clean.back())) {
    clean.chop(1);
  }
  constexpr int maxLength = 255;
  if (clean.size() > maxLength) {
    return cleanComputerName(clean.left(maxLength));
  }
  return clean;
}
