#include "settings/Settings.h"

#include "settings/Constants.h"
#include "settings/LogLevel.h"

#include <QDir>
#include <QMetaEnum>

const QStringList Settings::m_validGroup = {
    QStringLiteral("client"), QStringLiteral("core"),
    QStringLiteral("daemon"), QStringLiteral("gui"),
    QStringLiteral("log"),    QStringLiteral("security"),
    QStringLiteral("server"), QStringLiteral("internalConfig"),
};

const QStringList Settings::m_validKeys = {
    Client::DynamicConnectionRetry,
    Client::InvertYScroll,
    Client::InvertXScroll,
    Client::LanguageSync,
    Client::RemoteHost,
    Client::RecentRemoteHosts,
    Client::YScrollScale,
    Client::XScrollScale,
    Core::CoreMode,
    Core::Interface,
    Core::LastVersion,
    Core::Port,
    Core::PreventSleep,
    Core::ProcessMode,
    Core::EnableEnterCommand,
    Core::EnableExitCommand,
    Core::ComputerEnterCommand,
    Core::ComputerExitCommand,
    Core::ComputerName,
    Core::Display,
    Core::UseHooks,
    Core::Language,
    Daemon::ConfigFile,
    Daemon::Elevate,
    Daemon::LogFile,
    Daemon::LogLevel,
    Log::File,
    Log::Level,
    Log::ToFile,
    Log::GuiDebug,
    Gui::WorkspaceTheme,
    Gui::Autohide,
    Gui::AutoStartCore,
    Gui::AutoUpdateCheck,
    Gui::UpdateCheckUrl,
    Gui::CloseReminder,
    Gui::CloseToTray,
    Gui::LogExpanded,
    Gui::SymbolicTrayIcon,
    Gui::ShownFirstConnectedMessage,
    Gui::ShownServerFirstStartMessage,
    Gui::ShowVersionInTitle,
    Gui::IgnoreMissingKeyboardLayouts,
    Security::Certificate,
    Security::CheckPeers,
    Security::KeySize,
    Security::TlsEnabled,
    Server::ClipboardSize,
    Server::DefaultLockToComputerState,
    Server::DisableLockToComputer,
    Server::EnableClipboard,
    Server::EnableHeartbeat,
    Server::EnableSwitchDelay,
    Server::EnableSwitchDoubleTap,
    Server::ExternalConfig,
    Server::ExternalConfigFile,
    Server::GridHeight,
    Server::GridWidth,
    Server::Heartbeat,
    Server::Protocol,
    Server::RelativeMouseMoves,
    Server::SwitchDelay,
    Server::SwitchDoubleTap,
    Server::Win32KeepForeground,
};

const QStringList Settings::m_defaultFalseValues = {
    Client::DynamicConnectionRetry,
    Client::InvertYScroll,
    Client::InvertXScroll,
    Client::LanguageSync,
    Client::XdpClipboardRetried,
    Core::PreventSleep,
    Core::EnableEnterCommand,
    Core::EnableExitCommand,
    Gui::Autohide,
    Gui::AutoStartCore,
    Gui::ShownFirstConnectedMessage,
    Gui::ShownServerFirstStartMessage,
    Gui::ShowVersionInTitle,
    Gui::IgnoreMissingKeyboardLayouts,
    Log::ToFile,
    Log::GuiDebug,
    Server::DefaultLockToComputerState,
    Server::DisableLockToComputer,
    Server::EnableHeartbeat,
    Server::EnableSwitchDelay,
    Server::EnableSwitchDoubleTap,
    Server::ExternalConfig,
    Server::RelativeMouseMoves,
    Server::XdpClipboardRetried,
};

const QStringList Settings::m_defaultTrueValues = {
    Core::UseHooks,       Gui::CloseReminder,      Gui::CloseToTray,
    Gui::LogExpanded,     Gui::SymbolicTrayIcon,   Security::CheckPeers,
    Security::TlsEnabled, Server::EnableClipboard, Server::Win32KeepForeground,
};

const QStringList Settings::m_stateKeys = {
    Client::XdpClipboardRetried, Client::XdpRestoreToken, Gui::WindowGeometry,
    Server::XdpClipboardRetried, Server::XdpRestoreToken,
};

const QMap<QString, QString> Settings::m_upgradedMap = {
    {InternalConfig::NumRows, Server::GridHeight},
    {InternalConfig::NumColumns, Server::GridWidth},
    {InternalConfig::ClipboardSharing, Server::EnableClipboard},
    {InternalConfig::Heartbeat, Server::Heartbeat},
    {InternalConfig::SwitchDelay, Server::SwitchDelay},
    {InternalConfig::HasHeartbeat, Server::EnableHeartbeat},
    {InternalConfig::HasSwitchDelay, Server::EnableSwitchDelay},
    {InternalConfig::HasSwitchDoubleTap, Server::EnableSwitchDoubleTap},
    {InternalConfig::DefaultLockToScreenState, Server::DefaultLockToComputerState},
    {InternalConfig::DisableLockToScreen, Server::DisableLockToComputer},
    {InternalConfig::SwitchDoubleTapDelay, Server::SwitchDoubleTap},
    {InternalConfig::Win32KeepForeground, Server::Win32KeepForeground},
    {InternalConfig::RelativeMouseMoves, Server::RelativeMouseMoves},
    {InternalConfig::Protocol, Server::Protocol},
    {InternalConfig::ClipboardSharingSize, Server::ClipboardSize},
    {QStringLiteral("core/screenName"), Core::ComputerName},
};

const QStringList Settings::m_oldServerConfigKeys = {
    InternalConfig::NumRows,
    InternalConfig::NumColumns,
    InternalConfig::ClipboardSharing,
    InternalConfig::Heartbeat,
    InternalConfig::SwitchDelay,
    InternalConfig::HasHeartbeat,
    InternalConfig::HasSwitchDelay,
    InternalConfig::HasSwitchDoubleTap,
    InternalConfig::DefaultLockToScreenState,
    InternalConfig::DisableLockToScreen,
    InternalConfig::SwitchDoubleTapDelay,
    InternalConfig::Win32KeepForeground,
    InternalConfig::RelativeMouseMoves,
    InternalConfig::Protocol,
    InternalConfig::ClipboardSharingSize,
    QStringLiteral("internalConfig/switchCorner"),
};

QVariant Settings::defaultValue(const QString &key)
{
  if (key.startsWith(QStringLiteral("computer_"))) {
    return computerDefaults(key.section(QLatin1Char('/'), 1));
  }
  if (m_defaultFalseValues.contains(key)) {
    return false;
  }
  if (m_defaultTrueValues.contains(key)) {
    return true;
  }
  if (key == Gui::WorkspaceTheme) {
    return QStringLiteral("dark");
  }
  if (key == Security::Certificate) {
    return QStringLiteral("%1/%2.pem").arg(tlsDir(), QStringLiteral("tolvane"));
  }
  if (key == Log::File) {
    return QStringLiteral("%1/%2.log").arg(QDir::homePath(), kAppId);
  }
  if (key == Server::ExternalConfigFile) {
    return QStringLiteral("%1/%2-server.conf").arg(settingsPath(), kAppId);
  }
  if (key == Daemon::LogFile) {
    return QStringLiteral("%1/%2-daemon.log").arg(settingsPath(), kAppId);
  }
  if (key == Security::KeySize) {
    return 2048;
  }
  if (key == Log::Level) {
    return QString::fromLatin1(QMetaEnum::fromType<LogLevel::Level>().valueToKey(int(LogLevel::Level::Info)));
  }
  if (key == Daemon::Elevate) {
    return !isPortableMode();
  }
  if (key == Gui::UpdateCheckUrl) {
    return kUrlUpdateCheck;
  }
  if (key == Core::Port) {
    return 24800;
  }
  if (key == Core::ProcessMode) {
    return int(ProcessMode::Desktop);
  }
  if (key == Client::YScrollScale || key == Client::XScrollScale) {
    return 1.0;
  }
  if (key == Server::Protocol) {
    return QStringLiteral("quillet");
  }
  if (key == Server::GridWidth) {
    return 5;
  }
  if (key == Server::GridHeight) {
    return 3;
  }
  if (key == Server::Heartbeat) {
    return 5000;
  }
  if (key == Server::SwitchDelay || key == Server::SwitchDoubleTap) {
    return 250;
  }
  if (key == Server::ClipboardSize) {
    return 3;
  }
  return {};
}

QVariant Settings::computerDefaults(const QString &subkey)
{
  static const QStringList falseMarkers = {
      QStringLiteral("halfDuplex"), QStringLiteral("xtestIsXineramaUnaware"),
      QStringLiteral("X11"),        QStringLiteral("Left"),
      QStringLiteral("Right"),
  };
  for (const QString &marker : falseMarkers) {
    if (subkey.contains(marker)) {
      return false;
    }
  }
  if (subkey.endsWith(QStringLiteral("switchCornerSize"))) {
    return 0;
  }
  static const QMap<QString, KeyboardModifier> modifiers = {
      {QStringLiteral("modifierShift"), KeyboardModifier::Shift},
      {QStringLiteral("modifierCtrl"), KeyboardModifier::Ctrl},
      {QStringLiteral("modifierAlt"), KeyboardModifier::Alt},
      {QStringLiteral("modifierMeta"), KeyboardModifier::Meta},
      {QStringLiteral("modifierSuper"), KeyboardModifier::Super},
      {QStringLiteral("modifierAltGr"), KeyboardModifier::AltGr},
  };
  const auto it = modifiers.constFind(subkey);
  if (it != modifiers.cend()) {
    return keyboardModifierToOption(int(*it));
  }
  return {};
}

QStringList Settings::validKeys()
{
  return m_validKeys;
}

QString Settings::keyboardModifierToOption(int modifier)
{
  static const QStringList options = {
      QStringLiteral("shift"), QStringLiteral("ctrl"),  QStringLiteral("alt"),  QStringLiteral("meta"),
      QStringLiteral("super"), QStringLiteral("altgr"), QStringLiteral("none"),
  };
  return modifier >= 0 && modifier < options.size() ? options.at(modifier) : QString();
}
