#include "gui/layout/Computer.h"

#include "settings/QSettingsProxy.h"
#include "settings/Settings.h"

#include <QGuiApplication>
#include <QIcon>
#include <QObject>

namespace {

const QString kNameKey = QStringLiteral("name");
const QString kRecordGroupPrefix = QStringLiteral("computer_");

constexpr int kPixmapSize = 96;

struct ModifierText
{
  const char *m_text;
  const char *m_label;
};

// Indexed by Computer::Modifier.
constexpr ModifierText kModifierTexts[] = {
    {"shift", QT_TR_NOOP("Shift")}, {"ctrl", QT_TR_NOOP("Ctrl")},   {"alt", QT_TR_NOOP("Alt")},
    {"meta", QT_TR_NOOP("Meta")},   {"super", QT_TR_NOOP("Super")}, {"altgr", QT_TR_NOOP("AltGr")},
    {"none", QT_TR_NOOP("None")},
};

// The settings key of each stored modifier, by Computer::Modifier.
const QString *const kModifierKeys[] = {
    &Settings::Computer::ModifierShift, &Settings::Computer::ModifierCtrl,
    &Settings::Computer::ModifierAlt,   &Settings::Computer::ModifierMeta,
    &Settings::Computer::ModifierSuper, &Settings::Computer::ModifierAltGr,
};

const QString *const kCornerKeys[] = {
    &Settings::Computer::SwitchCornerTopLeft,
    &Settings::Computer::SwitchCornerTopRight,
    &Settings::Computer::SwitchCornerBottomLeft,
    &Settings::Computer::SwitchCornerBottomRight,
};

const QString *const kFixKeys[] = {
    &Settings::Computer::HalfDuplexCapsLock,
    &Settings::Computer::HalfDuplexNumLock,
    &Settings::Computer::HalfDuplexScrollLock,
    &Settings::Computer::XtestIsXineramaUnaware,
};

// Stored modifiers in the order they are read and written.
constexpr Computer::Modifier kStoredModifierOrder[] = {Computer::Alt,  Computer::AltGr, Computer::Ctrl,
                                                       Computer::Meta, Computer::Shift, Computer::Super};

QPixmap defaultPixmap()
{
  // Without a GUI application there is nothing to draw with; the layout
  // itself works without pictures.
  if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) {
    return QPixmap();
  }
  return QIcon::fromTheme(QStringLiteral("video-display")).pixmap(kPixmapSize, kPixmapSize);
}

} // namespace

Computer::Computer(const QString &name)
    : m_pixmap(defaultPixmap()), m_name(name), m_modifiers{Shift, Ctrl, Alt, Meta, Super, AltGr, None},
      m_switchCorners(NumSwitchCorners, false), m_fixes(NumFixes, false)
{
}

int Computer::modifierFromText(const QString &text)
{
  for (int modifier = 0; modifier < NumModifiers; ++modifier) {
    const ModifierText &entry = kModifierTexts[modifier];
    if (text.compare(QLatin1String(entry.m_text), Qt::CaseInsensitive) == 0 ||
        QString::localeAwareCompare(text, QObject::tr(entry.m_label)) == 0) {
      return modifier;
    }
  }
  return -1;
}

QString Computer::modifierToText(int modifier)
{
  if (modifier < 0 || modifier >= NumModifiers) {
    return QString();
  }
  return QLatin1String(kModifierTexts[modifier].m_text);
}

void Computer::loadSettings(QSettingsProxy &settings)
{
  m_name = settings.value(kNameKey).toString();
  if (m_name.isEmpty()) {
    return;
  }
  for (const Modifier modifier : kStoredModifierOrder) {
    m_modifiers[modifier] =
        modifierFromText(Settings::value(kModifierKeys[modifier]->arg(m_name)).toString());
  }
  m_switchCornerSize = Settings::value(Settings::Computer::SwitchCornerSize.arg(m_name)).toInt();
  for (int corner = 0; corner < NumSwitchCorners; ++corner) {
    m_switchCorners[corner] = Settings::value(kCornerKeys[corner]->arg(m_name)).toBool();
  }
  for (int fix = 0; fix < NumFixes; ++fix) {
    m_fixes[fix] = Settings::value(kFixKeys[fix]->arg(m_name)).toBool();
  }
  m_aliases = Settings::value(Settings::Computer::Aliases.arg(m_name)).toStringList();
}

void Computer::loadWeakX11Focus(const QSettingsProxy &settings)
{
  const QString key = Settings::Computer::WeakX11Focus.arg(m_name);
  if (!m_name.isEmpty() && settings.contains(key)) {
    m_weakX11Focus = Settings::value(key).toBool();
  }
}

void Computer::saveSettings(QSettingsProxy &settings) const
{
  settings.setValue(kNameKey, m_name);
  if (m_name.isEmpty()) {
    return;
  }
  Settings::setValue(Settings::Computer::Name.arg(m_name), m_name);
  Settings::setValue(Settings::Computer::Aliases.arg(m_name), m_aliases);
  if (m_weakX11Focus.has_value()) {
    Settings::setValue(Settings::Computer::WeakX11Focus.arg(m_name), *m_weakX11Focus);
  }
  for (int fix = 0; fix < NumFixes; ++fix) {
    Settings::setValue(kFixKeys[fix]->arg(m_name), m_fixes.at(fix));
  }
  Settings::setValue(Settings::Computer::SwitchCornerSize.arg(m_name), m_switchCornerSize);
  for (int corner = 0; corner < NumSwitchCorners; ++corner) {
    Settings::setValue(kCornerKeys[corner]->arg(m_name), m_switchCorners.at(corner));
  }
  for (const Modifier modifier : kStoredModifierOrder) {
    Settings::setValue(kModifierKeys[modifier]->arg(m_name), modifierToText(m_modifiers.at(modifier)));
  }
}

QString Computer::recordGroup(const QString &name)
{
  return kRecordGroupPrefix + name;
}

bool Computer::isRecordGroup(const QString &group)
{
  return group.startsWith(kRecordGroupPrefix);
}

QString Computer::screensSection() const
{
  return QStringLiteral("\t%1:\n").arg(m_name);
}

bool Computer::operator==(const Computer &other) const
{
  return m_name == other.m_name && m_aliases == other.m_aliases && m_modifiers == other.m_modifiers &&
         m_switchCorners == other.m_switchCorners && m_switchCornerSize == other.m_switchCornerSize &&
         m_fixes == other.m_fixes && m_swapped == other.m_swapped && m_isServer == other.m_isServer &&
         m_weakX11Focus == other.m_weakX11Focus;
}
