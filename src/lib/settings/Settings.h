#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

class QFileSystemWatcher;
class QSettings;
class QSettingsProxy;

// The one settings store of a process, shared by the GUI program and the core
// program: the settings file and the state file (both INI text), every key
// with its default, and the upkeep that keeps an opened file current.
//
// Every operation is static; the object behind them is created by the first
// call and lives until the process exits. It belongs to the thread of that
// first call, which must run an event loop for the writability watch and is
// the one that switches files. Reads and writes may come from any thread: the
// readers are guarded by one lock, and the signals are emitted on the calling
// thread after the lock has been released. The proxy is not guarded; use it
// on the object's thread.
//
// Signals: settingsChanged (key) after setValue changed a key,
// settingsWritableChanged (writable) when the settings file's writability
// changed, serverSettingsChanged when save is asked to announce it.
//
// A program that works on a settings file other than the default one calls
// setSettingsFile before any other operation: the default file is then never
// opened, so neither the upkeep nor anything else writes it.
class Settings : public QObject
{
  Q_OBJECT

public:
  // Who runs the core program; stored as a number under "core/processMode".
  enum class ProcessMode { Service, Desktop };
  Q_ENUM(ProcessMode)

  // What the core program is started as; stored as a number under "core/coreMode".
  // Scoped, as ProcessMode: unscoped enumerators Client and Server would
  // clash with the key groups of the same names.
  enum class CoreMode { None, Client, Server };
  Q_ENUM(CoreMode)

  // Modifier numbers of the old per-computer modifier mapping.
  enum class KeyboardModifier { Shift, Ctrl, Alt, Meta, Super, AltGr, None };

  struct Client
  {
    inline static const QString DynamicConnectionRetry = QStringLiteral("client/dynamicConnectionInterval");
    inline static const QString InvertYScroll = QStringLiteral("client/invertYScroll");
    inline static const QString InvertXScroll = QStringLiteral("client/invertXScroll");
    inline static const QString YScrollScale = QStringLiteral("client/yScrollScale");
    inline static const QString XScrollScale = QStringLiteral("client/xScrollScale");
    inline static const QString LanguageSync = QStringLiteral("client/languageSync");
    inline static const QString RemoteHost = QStringLiteral("client/remoteHost");
    inline static const QString RecentRemoteHosts = QStringLiteral("client/recentRemoteHosts");
    inline static const QString XdpClipboardRetried = QStringLiteral("client/xdpClipboardRetried");
    inline static const QString XdpRestoreToken = QStringLiteral("client/xdpRestoreToken");
  };

  struct Core
  {
    inline static const QString CoreMode = QStringLiteral("core/coreMode");
    inline static const QString Interface = QStringLiteral("core/interface");
    inline static const QString LastVersion = QStringLiteral("core/lastVersion");
    inline static const QString Port = QStringLiteral("core/port");
    inline static const QString PreventSleep = QStringLiteral("core/preventSleep");
    inline static const QString ProcessMode = QStringLiteral("core/processMode");
    inline static const QString ComputerName = QStringLiteral("core/computerName");
    inline static const QString Display = QStringLiteral("core/display");
    inline static const QString UseHooks = QStringLiteral("core/useHooks");
    inline static const QString Language = QStringLiteral("core/language");
    inline static const QString EnableEnterCommand = QStringLiteral("core/enableEnterCommand");
    inline static const QString ComputerEnterCommand = QStringLiteral("core/enterCommand");
    inline static const QString EnableExitCommand = QStringLiteral("core/enableExitCommand");
    inline static const QString ComputerExitCommand = QStringLiteral("core/exitCommand");
  };

  struct Daemon
  {
    inline static const QString ConfigFile = QStringLiteral("daemon/configFile");
    inline static const QString Elevate = QStringLiteral("daemon/elevate");
    inline static const QString LogFile = QStringLiteral("daemon/logFile");
    inline static const QString LogLevel = QStringLiteral("daemon/logLevel");
  };

  struct Gui
  {
    inline static const QString WorkspaceTheme = QStringLiteral("gui/workspaceTheme");
    inline static const QString Autohide = QStringLiteral("gui/autoHide");
    inline static const QString AutoStartCore = QStringLiteral("gui/startCoreWithGui");
    inline static const QString AutoUpdateCheck = QStringLiteral("gui/enableUpdateCheck");
    inline static const QString UpdateCheckUrl = QStringLiteral("gui/updateCheckUrl");
    inline static const QString CloseReminder = QStringLiteral("gui/closeReminder");
    inline static const QString CloseToTray = QStringLiteral("gui/closeToTray");
    inline static const QString LogExpanded = QStringLiteral("gui/logExpanded");
    inline static const QString SymbolicTrayIcon = QStringLiteral("gui/symbolicTrayIcon");
    inline static const QString WindowGeometry = QStringLiteral("gui/windowGeometry");
    inline static const QString ShownFirstConnectedMessage = QStringLiteral("gui/shownFirstConnectedMessage");
    inline static const QString ShownServerFirstStartMessage =
        QStringLiteral("gui/shownServerFirstStartMessage");
    inline static const QString ShowVersionInTitle = QStringLiteral("gui/showVersionInTitle");
    inline static const QString IgnoreMissingKeyboardLayouts =
        QStringLiteral("gui/ignoreMissingKeyboardLayouts");
  };

  struct Log
  {
    inline static const QString File = QStringLiteral("log/file");
    inline static const QString Level = QStringLiteral("log/level");
    inline static const QString ToFile = QStringLiteral("log/toFile");
    inline static const QString GuiDebug = QStringLiteral("log/guiDebug");
  };

  struct Security
  {
    inline static const QString CheckPeers = QStringLiteral("security/checkPeerFingerprints");
    inline static const QString Certificate = QStringLiteral("security/certificate");
    inline static const QString KeySize = QStringLiteral("security/keySize");
    inline static const QString TlsEnabled = QStringLiteral("security/tlsEnabled");
  };

  struct Server
  {
    inline static const QString ClipboardSize = QStringLiteral("server/clipboardSize");
    inline static const QString DefaultLockToComputerState =
        QStringLiteral("server/defaultLockToComputerState");
    inline static const QString DisableLockToComputer = QStringLiteral("server/disableLockToComputer");
    inline static const QString EnableClipboard = QStringLiteral("server/enableClipboard");
    inline static const QString EnableHeartbeat = QStringLiteral("server/enableHeartbeat");
    inline static const QString EnableSwitchDelay = QStringLiteral("server/enableSwitchDelay");
    inline static const QString EnableSwitchDoubleTap = QStringLiteral("server/enableSwitchDoubleTap");
    inline static const QString ExternalConfig = QStringLiteral("server/externalConfig");
    inline static const QString ExternalConfigFile = QStringLiteral("server/externalConfigFile");
    inline static const QString GridHeight = QStringLiteral("server/gridHeight");
    inline static const QString GridWidth = QStringLiteral("server/gridWidth");
    inline static const QString Heartbeat = QStringLiteral("server/heartbeat");
    inline static const QString Protocol = QStringLiteral("server/protocol");
    inline static const QString RelativeMouseMoves = QStringLiteral("server/relativeMouseMoves");
    inline static const QString SwitchDelay = QStringLiteral("server/switchDelay");
    inline static const QString SwitchDoubleTap = QStringLiteral("server/switchDoubleTap");
    inline static const QString Win32KeepForeground = QStringLiteral("server/win32KeepForeground");
    inline static const QString XdpClipboardRetried = QStringLiteral("server/xdpClipboardRetried");
    inline static const QString XdpRestoreToken = QStringLiteral("server/xdpRestoreToken");
  };

  // Keys of one computer of the server layout: fill in the computer's name
  // with QString::arg.
  struct Computer
  {
    inline static const QString Aliases = QStringLiteral("computer_%1/aliases");
    inline static const QString Name = QStringLiteral("computer_%1/name");
    inline static const QString HalfDuplexCapsLock = QStringLiteral("computer_%1/halfDuplexCapsLock");
    inline static const QString HalfDuplexNumLock = QStringLiteral("computer_%1/halfDuplexNumLock");
    inline static const QString HalfDuplexScrollLock = QStringLiteral("computer_%1/halfDuplexScrollLock");
    inline static const QString ModifierAlt = QStringLiteral("computer_%1/modifierAlt");
    inline static const QString ModifierAltGr = QStringLiteral("computer_%1/modifierAltGr");
    inline static const QString ModifierCtrl = QStringLiteral("computer_%1/modifierCtrl");
    inline static const QString ModifierMeta = QStringLiteral("computer_%1/modifierMeta");
    inline static const QString ModifierShift = QStringLiteral("computer_%1/modifierShift");
    inline static const QString ModifierSuper = QStringLiteral("computer_%1/modifierSuper");
    inline static const QString SwitchCornerSize = QStringLiteral("computer_%1/switchCornerSize");
    inline static const QString SwitchCornerTopLeft = QStringLiteral("computer_%1/switchCornerTopLeft");
    inline static const QString SwitchCornerTopRight = QStringLiteral("computer_%1/switchCornerTopRight");
    inline static const QString SwitchCornerBottomLeft = QStringLiteral("computer_%1/switchCornerBottomLeft");
    inline static const QString SwitchCornerBottomRight =
        QStringLiteral("computer_%1/switchCornerBottomRight");
    inline static const QString WeakX11Focus = QStringLiteral("computer_%1/weakX11Focus");
    inline static const QString XtestIsXineramaUnaware = QStringLiteral("computer_%1/xtestIsXineramaUnaware");
  };

  // Old scalar keys of the server layout, read only by the upgrade.
  struct InternalConfig
  {
    inline static const QString NumRows = QStringLiteral("internalConfig/numRows");
    inline static const QString NumColumns = QStringLiteral("internalConfig/numColumns");
    inline static const QString ClipboardSharing = QStringLiteral("internalConfig/clipboardSharing");
    inline static const QString Heartbeat = QStringLiteral("internalConfig/heartbeat");
    inline static const QString SwitchDelay = QStringLiteral("internalConfig/switchDelay");
    inline static const QString HasHeartbeat = QStringLiteral("internalConfig/hasHeartbeat");
    inline static const QString HasSwitchDelay = QStringLiteral("internalConfig/hasSwitchDelay");
    inline static const QString HasSwitchDoubleTap = QStringLiteral("internalConfig/hasSwitchDoubleTap");
    inline static const QString DefaultLockToScreenState =
        QStringLiteral("internalConfig/defaultLockToScreenState");
    inline static const QString DisableLockToScreen = QStringLiteral("internalConfig/disableLockToScreen");
    inline static const QString SwitchDoubleTapDelay = QStringLiteral("internalConfig/switchDoubleTap");
    inline static const QString Win32KeepForeground = QStringLiteral("internalConfig/win32KeepForeground");
    inline static const QString RelativeMouseMoves = QStringLiteral("internalConfig/relativeMouseMoves");
    inline static const QString Protocol = QStringLiteral("internalConfig/protocol");
    inline static const QString ClipboardSharingSize = QStringLiteral("internalConfig/clipboardSharingSize");
  };

  // Where the settings file is looked for, built once at program start.
  static const QString UserDir;
  static const QString SystemDir;
  static const QString UserSettingFile;
  static const QString SystemSettingFile;

  ~Settings() override;

  // The object, for connecting to its signals.
  static QObject *instance();

  // The stored value, or the key's default when the key is absent.
  static QVariant value(const QString &key);
  // Stores the value (an invalid value removes the key), writes the file at
  // once and emits settingsChanged; does nothing when the stored value is
  // already equal.
  static void setValue(const QString &key, const QVariant &value = QVariant());
  // Writes both files; emits serverSettingsChanged first when asked to.
  static void save(bool emitServerSettingsChanged);

  static QVariant defaultValue(const QString &key);
  // Default of one key of a "computer_%1" group, given the part after the slash.
  static QVariant computerDefaults(const QString &subkey);
  static QStringList validKeys();
  // Writes the default of every valid key; keys without a default are removed.
  static void restoreDefaultSettings();

  static bool isWritable();
  // The second reader and writer on the current settings file, for arrays and groups.
  static QSettingsProxy &proxy();

  // 1 for "quillet", 0 for "halvern" (in any case), -1 for anything else.
  static int networkProtocol();
  // "core/port" as a port number: decimal digits only, from 1 to 65535; -1
  // for anything else, so that the address it goes into refuses it as an
  // invalid port.
  static int networkPort();
  static QString logLevelText();
  // The names of the "computer_%1" groups of the settings file.
  static QStringList knownComputers();
  // Removes every top-level group that is neither a settings group nor listed.
  static void removeUnknownComputers(const QStringList &groups);
  // The name with white space turned into "_", everything but ASCII letters,
  // digits, "_", "-" and "." removed, no leading or trailing "-", "_" or ".",
  // and at most 255 characters.
  static QString cleanComputerName(const QString &name);

  static QString settingsFile();
  // Where the settings file cannot be written, the settings of this run (what the file holds and
  // the changes made since) are written to "<name>.run.conf" beside it, for a core program of
  // this run to read in its place: it finds the folder's certificate and server configuration
  // as from the file itself. The copy's path, or empty when it could not be written.
  static QString writeRunCopy();
  static QString stateFile();
  // Whether the settings file does not parse; such a file is read as far as
  // it goes, and the upkeep leaves it as it is.
  static bool isSettingsFileDamaged();
  static QString settingsPath();
  static QString tlsDir();
  static QString tlsTrustedServersDb();
  static QString tlsTrustedClientsDb();
  // The external server configuration file when "server/externalConfig" is
  // on, else the default one beside the settings file.
  static QString serverConfigFile();
  static bool isServerConfigFileReadable();
  // The marker file whose presence turns portable mode on.
  static QString portableSettingsFile();
  static bool isPortableMode();
  // Switches to another settings file and runs the upkeep on it; called
  // before any other operation, the file is the first and only one opened.
  static void setSettingsFile(const QString &path);
  // Switches to another state file; called before any other operation, the
  // default state file is never opened.
  static void setStateFile(const QString &path);
  // Removes every key of the state file and writes it at once.
  static void clearState();
  // For a process that only looks (a program printing its help): called before any other
  // operation, the object it creates reads the usual files but runs no upkeep and does not try
  // whether the settings folder can be written, so that nothing is created or written unless a
  // key is set.
  static void openWithoutWriting();

  // For tests: discards the object, so that the next operation creates a
  // fresh one from the environment, and looks for the portable marker at the
  // given path.
  static void resetForTesting(const QString &portableSettingsFile);

signals:
  void settingsChanged(const QString &key);
  void settingsWritableChanged(bool writable);
  void serverSettingsChanged();

private:
  Settings();

  static Settings &self();
  // The object, created on the given files (empty: the usual choice) when
  // there is none yet; `created` tells whether this call created it. Without `writing` a
  // created object runs no upkeep (openWithoutWriting).
  static Settings &obtain(const QString &settingsFile, const QString &stateFile, bool &created,
                          bool writing = true);
  void open(const QString &settingsFile, const QString &stateFile, bool writing);

  // Where the marker of portable mode is looked for (not yet made absolute).
  static QString &portableMarkerPath();

  // The state file for the five state keys outside portable mode, else the settings file.
  QSettings &storeFor(const QString &key) const;
  void switchSettingsFile(const QString &path);
  void switchStateFile(const QString &path);
  void watchSettingsFile();
  // Emits settingsWritableChanged when the writability differs from the one last seen.
  void checkWritable();

  // Upkeep run at every opening of a settings file.
  void runUpkeep();
  void runUpkeepUnlessDamaged();
  void upgradeSettings();
  void upgradeOldComputers();
  void cleanSettings();
  void cleanStateSettings();
  void setUpComputerName();

  // "shift", "ctrl", "alt", "meta", "super", "altgr" or "none" for the
  // modifier numbers 0 to 6; an empty text for any other number.
  static QString keyboardModifierToOption(int modifier);

  static const QStringList m_validGroup;
  static const QStringList m_validKeys;
  static const QStringList m_defaultFalseValues;
  static const QStringList m_defaultTrueValues;
  static const QStringList m_stateKeys;
  static const QMap<QString, QString> m_upgradedMap;
  static const QStringList m_oldServerConfigKeys;

  // Recursive: a default value is built from the current file under the same lock.
  mutable std::recursive_mutex m_mutex;
  QSettings *m_settings = nullptr;
  QSettings *m_state = nullptr;
  bool m_lastWritable = false;
  bool m_damaged = false;
  QFileSystemWatcher *m_watcher = nullptr;
  std::shared_ptr<QSettingsProxy> m_proxy;
};

// The folder of the system-wide settings file.
QString getSystemSettingsBaseDir();
