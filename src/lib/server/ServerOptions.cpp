#include "server/ServerOptions.h"

#include "server/Config.h"
#include "server/OptionTypes.h"
#include "settings/Settings.h"

#include <QCollator>
#include <QCoreApplication>

namespace brimlock::server {

namespace {

struct ModifierName
{
  const char *m_name;        // as the settings write it
  const char *m_displayName; // as the GUI shows it, translated in the "QObject" context
  ModifierID m_id;
};

// In the order in which a text is tried against them.
constexpr ModifierName kModifierNames[] = {
    {"shift", QT_TRANSLATE_NOOP("QObject", "Shift"), ModifierID::Shift},
    {"ctrl", QT_TRANSLATE_NOOP("QObject", "Ctrl"), ModifierID::Control},
    {"alt", QT_TRANSLATE_NOOP("QObject", "Alt"), ModifierID::Alt},
    {"meta", QT_TRANSLATE_NOOP("QObject", "Meta"), ModifierID::Meta},
    {"super", QT_TRANSLATE_NOOP("QObject", "Super"), ModifierID::Super},
    {"altgr", QT_TRANSLATE_NOOP("QObject", "AltGr"), ModifierID::AltGr},
    {"none", QT_TRANSLATE_NOOP("QObject", "None"), ModifierID::None},
};

struct ModifierOption
{
  const QString &m_key;
  const char *m_ownName; // what an empty setting stands for
  OptionCode m_code;
};

QVariant computerValue(const QString &key, const std::string &name)
{
  return Settings::value(key.arg(QString::fromStdString(name)));
}

OptionValue flag(const QVariant &value)
{
  return value.toBool() ? 1 : 0;
}

} // namespace

std::int32_t modifierIDValueFromString(const QString &text)
{
  // A collator of the current locale, as QString::localeAwareCompare uses,
  // but owned here rather than kept by Qt for the life of the thread.
  const QCollator collator;
  for (const ModifierName &modifier : kModifierNames) {
    const QString name = QString::fromLatin1(modifier.m_name);
    const QString display = QCoreApplication::translate("QObject", modifier.m_displayName);
    if (text.compare(name, Qt::CaseInsensitive) == 0 || collator.compare(text, display) == 0) {
      return static_cast<std::int32_t>(modifier.m_id);
    }
  }
  return static_cast<std::int32_t>(ModifierID::Unknown);
}

void addComputerOptions(Config &config, const std::string &name)
{
  using Keys = Settings::Computer;
  const struct
  {
    const QString &m_key;
    OptionCode m_code;
  } flags[] = {
      {Keys::HalfDuplexCapsLock, kOptionHalfDuplexCapsLock},
      {Keys::HalfDuplexNumLock, kOptionHalfDuplexNumLock},
      {Keys::HalfDuplexScrollLock, kOptionHalfDuplexScrollLock},
      {Keys::XtestIsXineramaUnaware, kOptionXTestXineramaUnaware},
      {Keys::WeakX11Focus, kOptionComputerWeakX11Focus},
  };
  for (const auto &option : flags) {
    config.addOption(name, option.m_code, flag(computerValue(option.m_key, name)));
  }

  config.addOption(name, kOptionComputerSwitchCornerSize,
                   computerValue(Keys::SwitchCornerSize, name).toInt());

  OptionValue corners = 0;
  corners |= flag(computerValue(Keys::SwitchCornerTopLeft, name)) != 0 ? kCornerTopLeft : 0;
  corners |= flag(computerValue(Keys::SwitchCornerTopRight, name)) != 0 ? kCornerTopRight : 0;
  corners |= flag(computerValue(Keys::SwitchCornerBottomLeft, name)) != 0 ? kCornerBottomLeft : 0;
  corners |= flag(computerValue(Keys::SwitchCornerBottomRight, name)) != 0 ? kCornerBottomRight : 0;
  config.addOption(name, kOptionComputerSwitchCorners, corners);

  const ModifierOption modifiers[] = {
      {Keys::ModifierAlt, "alt", kOptionModifierMapForAlt},
      {Keys::ModifierAltGr, "altgr", kOptionModifierMapForAltGr},
      {Keys::ModifierCtrl, "ctrl", kOptionModifierMapForControl},
      {Keys::ModifierMeta, "meta", kOptionModifierMapForMeta},
      {Keys::ModifierShift, "shift", kOptionModifierMapForShift},
      {Keys::ModifierSuper, "super", kOptionModifierMapForSuper},
  };
  for (const ModifierOption &modifier : modifiers) {
    QString text = computerValue(modifier.m_key, name).toString();
    if (text.isEmpty()) {
      text = QString::fromLatin1(modifier.m_ownName);
    }
    config.addOption(name, modifier.m_code, modifierIDValueFromString(text));
  }
}

void addGlobalOptions(Config &config)
{
  using Keys = Settings::Server;
  const std::string global;
  const struct
  {
    const QString &m_enable;
    const QString &m_value;
    OptionCode m_code;
  } enabled[] = {
      {Keys::EnableHeartbeat, Keys::Heartbeat, kOptionHeartbeat},
      {Keys::EnableSwitchDelay, Keys::SwitchDelay, kOptionComputerSwitchDelay},
      {Keys::EnableSwitchDoubleTap, Keys::SwitchDoubleTap, kOptionComputerSwitchTwoTap},
  };
  for (const auto &option : enabled) {
    if (Settings::value(option.m_enable).toBool()) {
      config.addOption(global, option.m_code, Settings::value(option.m_value).toInt());
    }
  }

  const struct
  {
    const QString &m_key;
    OptionCode m_code;
  } flags[] = {
      {Keys::DefaultLockToComputerState, kOptionDefaultLockToComputerState},
      {Keys::DisableLockToComputer, kOptionDisableLockToComputer},
      {Keys::RelativeMouseMoves, kOptionRelativeMouseMoves},
      {Keys::Win32KeepForeground, kOptionWin32KeepForeground},
      {Keys::EnableClipboard, kOptionClipboardSharing},
  };
  for (const auto &option : flags) {
    config.addOption(global, option.m_code, flag(Settings::value(option.m_key)));
  }

  // The setting is in MiB; the option carries KiB.
  const std::uint32_t megabytes = Settings::value(Keys::ClipboardSize).toUInt();
  config.addOption(global, kOptionClipboardSharingSize, static_cast<OptionValue>(megabytes << 10));
}

NetworkAddress listenAddressFromSettings()
{
  const QString interface = Settings::value(Settings::Core::Interface).toString();
  const int port = Settings::networkPort();
  NetworkAddress address =
      interface.isEmpty() ? NetworkAddress(port) : NetworkAddress(interface.toStdString(), port);
  address.resolve();
  return address;
}

} // namespace brimlock::server
