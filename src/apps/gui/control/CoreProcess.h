#pragma once

#include "gui/control/ConnectionSettings.h"
#include "settings/CoreStates.h"
#include "settings/Settings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class QTimer;
class ServerConfig;

namespace brimlock::gui {

class FileTail;

namespace ipc {
class CoreIpcClient;
class DaemonIpcClient;
} // namespace ipc

// The one object through which the GUI starts, stops and restarts the core program and follows
// its life: as a child process (Desktop) or through the background service (Service), chosen by
// "core/processMode" unless the caller names one. One second after the core has started it
// connects to the core's IPC socket and turns the core's reports into signals; the core's log
// lines (the child's output, or the service's log file) leave as logLine, and a line that
// begins with "OSX Notification: <title>|<message>" also asks for a user notification.
//
// The mode the core starts in is that of the connection settings it follows: the window's, or
// one of its own for a controller made without them.
//
// In server mode the server configuration file is written from the layout before each start.
// A desktop core that ends by itself with code 0 is started again after a second; code 5 means
// another core runs, which is left running when it has this program's version and otherwise
// asked to stop before the start is repeated. A core that ends by a signal (a crash) is started
// again after a second as well, at most kCrashRestartLimit times within kCrashWindowMs; one that
// exits with any other code is not, since it would only refuse again. How the last core ended
// by itself is kept as the exit report (with the error lines it logged), for the user.
//
// Everything runs on the GUI's main thread and nothing blocks it: starts, stops and the
// service's link complete through signals and timers. A step that waits for the service's link
// is dropped when a later start or stop changes the state first.
class CoreProcess : public QObject
{
  Q_OBJECT

public:
  using ProcessState = core::ProcessState;
  using ConnectionState = core::ConnectionState;

  enum class Error { AddressMissing, StartFailed };
  Q_ENUM(Error)

  static constexpr int kRetryDelayMs = 1000;
  static constexpr int kIpcConnectDelayMs = 1000;
  static constexpr int kGracefulStopMs = 1000;
  // The core's exit code when another core holds its single-instance guard.
  static constexpr int kExitAlreadyRunning = 5;
  static constexpr int kCrashRestartLimit = 3;
  static constexpr qint64 kCrashWindowMs = 60000;
  // The error lines of a core kept for its exit report: the latest ones.
  static constexpr int kReportedErrorLines = 5;

  // How the last desktop core ended without being asked to: nothing to tell (it ran, was
  // stopped, or a start has been asked for since), an exit with an error code, a crash after
  // which it is being started again, or a crash after which it is not because it crashed too
  // often. The code is the exit code, or the signal of a crash.
  struct ExitReport
  {
    enum class Kind { None, Error, Crash, CrashLimit };
    Kind kind = Kind::None;
    int code = 0;
    // The texts of the core's error and fatal lines since it was started, the latest last.
    QStringList errorLines;
  };

  // The core program is "tolvane-core" in the GUI program's own folder; the controller has
  // connection settings of its own, with no mode until one is set.
  explicit CoreProcess(const ServerConfig &serverConfig);
  // The same with the core program at the given path.
  CoreProcess(const ServerConfig &serverConfig, const QString &corePath);
  // The core program at the given path, started in the mode of the connection settings, which
  // outlive the controller.
  CoreProcess(const ServerConfig &serverConfig, ConnectionSettings &connection, const QString &corePath);
  ~CoreProcess() override;

  // The connection settings the core starts with.
  const ConnectionSettings &connection() const { return *m_connection; }
  ConnectionSettings &connection() { return *m_connection; }
  Settings::CoreMode mode() const { return m_connection->mode(); }
  // Sets (and stores) the mode of the connection settings.
  void setMode(Settings::CoreMode mode) { m_connection->setMode(mode); }
  ProcessState processState() const { return m_processState; }
  ConnectionState connectionState() const { return m_connectionState; }
  // Why the client's latest connection attempt failed, since this core started and until it
  // connects; none in server mode, before the first failure and while connected.
  std::optional<core::ConnectionFailure> connectionFailure() const { return m_connectionFailure; }
  const ExitReport &exitReport() const { return m_exitReport; }
  // The desktop core's process id, 0 when none runs.
  qint64 processId() const;

  void start(std::optional<Settings::ProcessMode> processMode = std::nullopt);
  void stop(std::optional<Settings::ProcessMode> processMode = std::nullopt);
  // Stops, then starts; a running desktop core is waited for first.
  void restart();
  // When the main window closes: stops a started desktop core; a service's core keeps running.
  void cleanup();
  void clearSettings();
  void retryDaemon();
  void applyLogLevel();

  // The address with white space simplified and an IPv6 literal put in brackets.
  QString correctedAddress(const QString &address) const;

  static QString processModeToString(Settings::ProcessMode mode);
  static QString processStateToString(ProcessState state);
  // One display text of a command line: items holding a blank are quoted.
  static QString makeQuotedArgs(const QString &program, const QStringList &args);
  static QString wrapIpv6(const QString &address);

public slots:
  void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
  void daemonIpcClientConnected();
  void onProcessReadyReadStandardOutput();
  void onProcessReadyReadStandardError();
  // One report of the core: its key and the text after "=".
  void onCoreIpcMessageReceived(const QString &command, const QString &args);

signals:
  void error(brimlock::gui::CoreProcess::Error error);
  void logLine(const QString &line);
  // The core asked for a user notification; the window posts it.
  void notificationRequested(const QString &title, const QString &message);
  void connectionStateChanged(brimlock::core::ConnectionState state);
  void processStateChanged(brimlock::core::ProcessState state);
  void secureSocket(bool enabled);
  void daemonIpcClientConnectionFailed();
  void connectedClientsChanged(const QStringList &clients);
  void securityLevelChanged(const QString &securityLevel);
  void unrecognisedClient(const QString &clientName);
  // The server refused a client whose name is not a computer name.
  void invalidClientName();
  void connectionRefused(brimlock::core::ConnectionRefusal reason);
  void retryIn(int seconds);
  void connectionFailureChanged();
  // A peer's certificate fingerprint to check, with the address the core reported for that peer
  // just before it (a server reports its client's; empty when none was reported).
  void peerFingerprint(const QString &fingerprint, const QString &address);
  void missingKeyboardLayouts(const QString &layouts);

private:
  // What waits for the service's link to come up.
  enum class DaemonStep { None, Start, Stop };

  CoreProcess(const ServerConfig &serverConfig, std::unique_ptr<ConnectionSettings> own,
              ConnectionSettings *connection, const QString &corePath);

  void setProcessState(ProcessState state);
  // Whether a crashed core may be started again now: fewer than the limit of crash restarts
  // within the window. When it may, the restart is counted.
  bool takeCrashRestart();
  void noteErrorLine(const QString &line);
  void setConnectionState(ConnectionState state);
  void setConnectionFailure(std::optional<core::ConnectionFailure> failure);
  void failStart();

  void startForegroundProcess(const QStringList &args);
  void startProcessFromDaemon();
  void stopForegroundProcess();
  void stopProcessFromDaemon();
  void runDaemonStep();
  // Whether the file could be written (or the external one is readable), and its path.
  std::pair<bool, QString> persistServerConfig() const;
  void checkExistingProcess();

  void onProcessStarted();
  void onProcessErrorOccurred(QProcess::ProcessError error);
  void connectCoreIpc();
  void dropCoreIpcClient();
  void dropExistingCoreCheck();
  void gracefulStopTimedOut();

  // Cuts the bytes into lines; a line not yet ended stays in the buffer for the next read.
  void readLogBytes(QByteArray &buffer, const QByteArray &bytes);
  void flushLogBuffers();
  void handleLogLines(const QString &text);
  void setupDaemonLogTail(const QString &path);

  const ServerConfig &m_serverConfig;
  // The controller's own connection settings, when it was made without the window's.
  std::unique_ptr<ConnectionSettings> m_ownConnection;
  ConnectionSettings *m_connection;
  ProcessState m_processState = ProcessState::Stopped;
  ConnectionState m_connectionState = ConnectionState::Disconnected;
  std::optional<core::ConnectionFailure> m_connectionFailure;
  QMutex m_processMutex;
  QString m_secureSocketVersion;
  // The peer address reported for the fingerprint that follows it.
  QString m_peerAddress;
  std::optional<Settings::ProcessMode> m_lastProcessMode;
  QTimer *m_retryTimer;
  QTimer *m_coreIpcTimer;
  QTimer *m_gracefulStopTimer;
  QPointer<ipc::CoreIpcClient> m_coreIpcClient;
  // The link to another core found running by a start that ended with code 5.
  QPointer<ipc::CoreIpcClient> m_existingCoreCheck;
  ipc::DaemonIpcClient *m_daemonIpcClient;
  FileTail *m_daemonFileTail = nullptr;
  QProcess *m_process = nullptr;
  QString m_appPath;
  DaemonStep m_daemonStep = DaemonStep::None;
  QMetaObject::Connection m_restartConnection;
  QByteArray m_stdoutBuffer;
  QByteArray m_stderrBuffer;
  ExitReport m_exitReport;
  QStringList m_errorLines;
  // When each crashed core was started again (steady clock, ms), the oldest first.
  QList<qint64> m_crashRestarts;
  QElapsedTimer m_clock;
};

} // namespace brimlock::gui
