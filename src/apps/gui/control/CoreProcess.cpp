#include "gui/control/CoreProcess.h"

#include "gui/base/PeerText.h"
#include "gui/control/CoreIpcClient.h"
#include "gui/control/DaemonIpcClient.h"
#include "gui/control/FileTail.h"
#include "gui/layout/ServerConfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace brimlock::gui {

namespace {

const QString kNotificationMarker = QStringLiteral("OSX Notification: ");
const QString kDroppedLine = QStringLiteral("calling TIS/TSM in non-main thread environment");

Settings::ProcessMode configuredProcessMode()
{
  return static_cast<Settings::ProcessMode>(Settings::value(Settings::Core::ProcessMode).toInt());
}

template <typename Enum> std::optional<Enum> enumFromKey(const QString &key)
{
  const QMetaEnum meta = QMetaEnum::fromType<Enum>();
  bool ok = false;
  const int value = meta.keyToValue(key.toUtf8().constData(), &ok);
  // Exactly a key name: not a qualified name, which the lookup would also take.
  if (!ok || key != QLatin1String(meta.valueToKey(value))) {
    return std::nullopt;
  }
  return static_cast<Enum>(value);
}

// Where the text of the lines ends: after the last line feed or carriage return.
qsizetype endOfLines(const QByteArray &bytes)
{
  return std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r')) + 1;
}

} // namespace

CoreProcess::CoreProcess(const ServerConfig &serverConfig)
    : CoreProcess(serverConfig, QStringLiteral("%1/%2").arg(QCoreApplication::applicationDirPath(),
                                                            QStringLiteral("tolvane-core")))
{
}

CoreProcess::CoreProcess(const ServerConfig &serverConfig, const QString &corePath)
    : CoreProcess(serverConfig, std::make_unique<ConnectionSettings>(), nullptr, corePath)
{
}

CoreProcess::CoreProcess(const ServerConfig &serverConfig, ConnectionSettings &connection,
                         const QString &corePath)
    : CoreProcess(serverConfig, nullptr, &connection, corePath)
{
}

CoreProcess::CoreProcess(const ServerConfig &serverConfig, std::unique_ptr<ConnectionSettings> own,
                         ConnectionSettings *connection, const QString &corePath)
    : m_serverConfig(serverConfig), m_ownConnection(std::move(own)),
      m_connection(connection != nullptr ? connection : m_ownConnection.get()),
      m_retryTimer(new QTimer(this)), m_coreIpcTimer(new QTimer(this)), m_gracefulStopTimer(new QTimer(this)),
      m_daemonIpcClient(new ipc::DaemonIpcClient(this)), m_appPath(corePath)
{
  if (!QFile::exists(m_appPath)) {
    qCritical("core server binary does not exist");
  }
  // The service's link is followed through the event loop, after start or stop has returned.
  connect(m_daemonIpcClient, &ipc::DaemonIpcClient::connected, this, &CoreProcess::daemonIpcClientConnected,
          Qt::QueuedConnection);
  connect(m_daemonIpcClient, &ipc::DaemonIpcClient::connectionFailed, this,
          &CoreProcess::daemonIpcClientConnectionFailed);
  connect(m_daemonIpcClient, &ipc::DaemonIpcClient::logPathReceived, this, &CoreProcess::setupDaemonLogTail);

  m_retryTimer->setSingleShot(true);
  m_retryTimer->setInterval(kRetryDelayMs);
  // A coarse timer may fire a few per cent early; a core that crashed waits the whole delay.
  m_retryTimer->setTimerType(Qt::PreciseTimer);
  connect(m_retryTimer, &QTimer::timeout, this, [this] {
    if (m_processState == ProcessState::RetryPending) {
      start();
    } else {
      qDebug("retry cancelled, process state is not retry pending");
    }
  });
  m_coreIpcTimer->setSingleShot(true);
  m_coreIpcTimer->setInterval(kIpcConnectDelayMs);
  connect(m_coreIpcTimer, &QTimer::timeout, this, &CoreProcess::connectCoreIpc);
  m_gracefulStopTimer->setSingleShot(true);
  m_gracefulStopTimer->setInterval(kGracefulStopMs);
  connect(m_gracefulStopTimer, &QTimer::timeout, this, &CoreProcess::gracefulStopTimedOut);
  m_clock.start();
}

CoreProcess::~CoreProcess()
{
  if (m_process != nullptr) {
    // Its last signals must not reach a controller that is half destroyed.
    m_process->disconnect(this);
  }
}

void CoreProcess::setProcessState(ProcessState state)
{
  if (state == m_processState) {
    return;
  }
  qDebug("core process state changed: %s -> %s", qUtf8Printable(processStateToString(m_processState)),
         qUtf8Printable(processStateToString(state)));
  m_processState = state;
  if (state == ProcessState::Started) {
    m_coreIpcTimer->start();
  }
  emit processStateChanged(state);
}

void CoreProcess::setConnectionState(ConnectionState state)
{
  if (state == m_connectionState) {
    return;
  }
  m_connectionState = state;
  if (state == ConnectionState::Connected) {
    setConnectionFailure(std::nullopt);
  }
  emit connectionStateChanged(state);
}

void CoreProcess::setConnectionFailure(std::optional<core::ConnectionFailure> failure)
{
  if (failure == m_connectionFailure) {
    return;
  }
  m_connectionFailure = failure;
  emit connectionFailureChanged();
}

void CoreProcess::start(std::optional<Settings::ProcessMode> processMode)
{
  if (m_processState == ProcessState::Started) {
    qCritical("not starting core process, already started");
    return;
  }
  if (m_connection->mode() == Settings::CoreMode::None) {
    qCritical("not starting core process, no core mode set");
    return;
  }
  QMutexLocker locker(&m_processMutex);
  const Settings::ProcessMode mode = processMode.value_or(configuredProcessMode());
  const QString modeWord = m_connection->mode() == Settings::CoreMode::Server ? QStringLiteral("server")
                                                                              : QStringLiteral("client");
  qInfo("starting %s process (%s mode)", qUtf8Printable(modeWord), qUtf8Printable(processModeToString(mode)));

  // A start asked for afresh begins with nothing to report; the retry of a crashed core keeps
  // the report that says so.
  if (m_processState != ProcessState::RetryPending) {
    m_exitReport = {};
  }
  m_errorLines.clear();
  m_retryTimer->stop();
  dropExistingCoreCheck();
  setProcessState(ProcessState::Starting);
  setConnectionState(ConnectionState::Connecting);
  setConnectionFailure(std::nullopt);

  if (mode == Settings::ProcessMode::Desktop) {
    if (m_process != nullptr) {
      m_process->disconnect(this);
      m_process->deleteLater();
    }
    m_stdoutBuffer.clear();
    m_stderrBuffer.clear();
    m_process = new QProcess(this);
    connect(m_process, &QProcess::finished, this, &CoreProcess::onProcessFinished);
    connect(m_process, &QProcess::readyReadStandardOutput, this,
            &CoreProcess::onProcessReadyReadStandardOutput);
    connect(m_process, &QProcess::readyReadStandardError, this,
            &CoreProcess::onProcessReadyReadStandardError);
    connect(m_process, &QProcess::started, this, &CoreProcess::onProcessStarted);
    connect(m_process, &QProcess::errorOccurred, this, &CoreProcess::onProcessErrorOccurred);
  }

  QStringList args = {modeWord};
  if (mode == Settings::ProcessMode::Desktop && !Settings::isWritable()) {
    // The core reads its settings from a file: where the settings file cannot be written, the
    // changes of this run (a layout made at the start, say) reach the core through a copy.
    const QString copy = Settings::writeRunCopy();
    if (!copy.isEmpty()) {
      args = QStringList{QStringLiteral("--settings"), copy, modeWord};
    }
  }
  if (m_connection->mode() == Settings::CoreMode::Server) {
    const auto [readable, path] = persistServerConfig();
    if (path.isEmpty()) {
      qCritical("not starting core process, no server config file");
      failStart();
      return;
    }
    if (!readable) {
      failStart();
      return;
    }
    qInfo("core config file: %s", qUtf8Printable(path));
  }

  qDebug().noquote() << "log level:" << Settings::logLevelText();
  if (Settings::value(Settings::Log::ToFile).toBool()) {
    const QString logFile = Settings::value(Settings::Log::File).toString();
    QDir().mkpath(QFileInfo(QFileInfo(logFile).absoluteFilePath()).absolutePath());
    qInfo().noquote() << "log file:" << logFile;
  }

  if (mode == Settings::ProcessMode::Service) {
    startProcessFromDaemon();
  } else {
    startForegroundProcess(args);
  }
  m_lastProcessMode = mode;
}

void CoreProcess::failStart()
{
  setProcessState(ProcessState::Stopped);
  setConnectionState(ConnectionState::Disconnected);
  emit error(Error::StartFailed);
}

void CoreProcess::startForegroundProcess(const QStringList &args)
{
  if (m_processState != ProcessState::Starting) {
    qCritical("not starting core desktop process, unexpected process state");
    return;
  }
  qInfo("running command: %s", qUtf8Printable(makeQuotedArgs(m_appPath, args)));
  m_process->setProcessChannelMode(QProcess::SeparateChannels);
  // The outcome arrives as started or as a failure to start; nothing waits for it here.
  m_process->start(m_appPath, args, QIODevice::ReadWrite);
}

void CoreProcess::onProcessStarted()
{
  if (sender() != m_process) {
    return;
  }
  if (m_processState == ProcessState::Starting) {
    setProcessState(ProcessState::Started);
    return;
  }
  // The start was cancelled while the child was being launched.
  qInfo("core process started after its start was cancelled, terminating it");
  m_process->terminate();
}

void CoreProcess::onProcessErrorOccurred(QProcess::ProcessError error)
{
  if (sender() != m_process || error != QProcess::FailedToStart) {
    return;
  }
  qWarning("core process failed to start: %s", qUtf8Printable(m_process->errorString()));
  if (m_processState == ProcessState::Starting) {
    failStart();
  }
}

void CoreProcess::startProcessFromDaemon()
{
  if (m_processState != ProcessState::Starting) {
    qCritical("not starting core process from daemon, unexpected process state");
    return;
  }
  qInfo("sending start to daemon (config file: %s)", qUtf8Printable(Settings::settingsFile()));
  m_daemonStep = DaemonStep::Start;
  if (m_daemonIpcClient->isConnected()) {
    runDaemonStep();
  } else if (m_daemonIpcClient->state() != ipc::IpcClient::Connecting) {
    m_daemonIpcClient->connectToServer();
  }
}

void CoreProcess::stopProcessFromDaemon()
{
  if (m_processState != ProcessState::Stopping) {
    qCritical("not stopping core process from daemon, unexpected process state");
    return;
  }
  m_daemonStep = DaemonStep::Stop;
  if (m_daemonIpcClient->isConnected()) {
    runDaemonStep();
  } else if (m_daemonIpcClient->state() != ipc::IpcClient::Connecting) {
    m_daemonIpcClient->connectToServer();
  }
}

void CoreProcess::runDaemonStep()
{
  const DaemonStep step = std::exchange(m_daemonStep, DaemonStep::None);
  // A step whose state has moved on since it was asked for is dropped.
  if (step == DaemonStep::Start && m_processState == ProcessState::Starting) {
    m_daemonIpcClient->sendConfigFile(Settings::settingsFile());
    m_daemonIpcClient->sendStartProcess();
    setProcessState(ProcessState::Started);
  } else if (step == DaemonStep::Stop && m_processState == ProcessState::Stopping) {
    m_daemonIpcClient->sendStopProcess();
    setProcessState(ProcessState::Stopped);
  }
}

void CoreProcess::daemonIpcClientConnected()
{
  applyLogLevel();
  m_daemonIpcClient->requestLogPath();
  runDaemonStep();
}

std::pair<bool, QString> CoreProcess::persistServerConfig() const
{
  if (Settings::value(Settings::Server::ExternalConfig).toBool()) {
    return {Settings::isServerConfigFileReadable(),
            Settings::value(Settings::Server::ExternalConfigFile).toString()};
  }
  QFile file(Settings::defaultValue(Settings::Server::ExternalConfigFile).toString());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    qWarning().noquote() << "failed to open core config file for write:" << file.fileName();
    return {false, file.fileName()};
  }
  const bool written = m_serverConfig.save(file);
  file.close();
  if (!written || file.error() != QFileDevice::NoError) {
    qWarning().noquote() << "failed to write core config file:" << file.fileName();
    return {false, file.fileName()};
  }
  return {Settings::isServerConfigFileReadable(), file.fileName()};
}

void CoreProcess::connectCoreIpc()
{
  if (m_processState != ProcessState::Started) {
    return;
  }
  dropCoreIpcClient();
  auto *client = new ipc::CoreIpcClient(this);
  m_coreIpcClient = client;
  // Reports are handled from the event loop; those of a client that has been replaced or
  // released since, or that arrive once a stop has begun, are stale and dropped.
  connect(
      client, &ipc::CoreIpcClient::commandReceived, this,
      [this, guard = QPointer<ipc::CoreIpcClient>(client)](const QString &command, const QString &args) {
        if (guard != nullptr && guard.data() == m_coreIpcClient.data() &&
            m_processState == ProcessState::Started) {
          onCoreIpcMessageReceived(command, args);
        }
      },
      Qt::QueuedConnection);
  connect(client, &ipc::IpcClient::connected, this, [] { qDebug("connected to core ipc server"); });
  connect(client, &ipc::IpcClient::connectionFailed, this,
          [] { qWarning("failed to establish core ipc connection"); });
  connect(client, &ipc::IpcClient::serverShutdown, this, [this, client] {
    qDebug("core ipc server shut down cleanly");
    client->deleteLater();
    if (m_coreIpcClient == client) {
      m_coreIpcClient = nullptr;
    }
  });
  client->connectToServer();
}

void CoreProcess::dropCoreIpcClient()
{
  if (m_coreIpcClient != nullptr) {
    m_coreIpcClient->disconnectFromServer();
    m_coreIpcClient->deleteLater();
    m_coreIpcClient = nullptr;
  }
}

void CoreProcess::stop(std::optional<Settings::ProcessMode> processMode)
{
  QMutexLocker locker(&m_processMutex);
  const Settings::ProcessMode mode = processMode.value_or(configuredProcessMode());
  qInfo("stopping core process (%s mode)", qUtf8Printable(processModeToString(mode)));
  if (mode != Settings::ProcessMode::Desktop) {
    dropCoreIpcClient();
  }
  m_retryTimer->stop();
  dropExistingCoreCheck();
  m_exitReport = {};

  switch (m_processState) {
  case ProcessState::Stopped:
    qWarning("core process already stopped");
    break;
  case ProcessState::Starting:
    qDebug("core process is starting, cancelling");
    m_daemonStep = DaemonStep::None;
    setProcessState(ProcessState::Stopped);
    break;
  case ProcessState::Started:
  case ProcessState::Stopping:
  case ProcessState::RetryPending:
    setProcessState(ProcessState::Stopping);
    if (mode == Settings::ProcessMode::Desktop) {
      stopForegroundProcess();
    } else {
      stopProcessFromDaemon();
    }
    break;
  }
  setConnectionState(ConnectionState::Disconnected);
}

void CoreProcess::stopForegroundProcess()
{
  if (m_processState != ProcessState::Stopping) {
    qCritical("not stopping core desktop process, unexpected process state");
    return;
  }
  if (m_process == nullptr) {
    qCritical("not stopping core desktop process, no process to stop");
    setProcessState(ProcessState::Stopped);
    return;
  }
  qInfo("stopping core desktop process");
  if (m_process->state() == QProcess::NotRunning) {
    // Nothing will exit: the core ended by itself (a retry was pending) or never ran.
    qDebug("process is not running, skipping terminate");
    setProcessState(ProcessState::Stopped);
  } else if (m_coreIpcClient != nullptr && m_coreIpcClient->isConnected()) {
    qDebug("sending stop command to core process");
    m_coreIpcClient->sendStop();
    m_gracefulStopTimer->start();
  } else {
    qDebug("process is running, terminating");
    m_process->terminate();
  }
}

void CoreProcess::gracefulStopTimedOut()
{
  if (m_processState != ProcessState::Stopping) {
    return;
  }
  qWarning("core process did not confirm graceful stop in time, forcing terminate");
  dropCoreIpcClient();
  if (m_process != nullptr && m_process->state() != QProcess::NotRunning) {
    m_process->terminate();
  }
}

void CoreProcess::restart()
{
  qDebug("restarting core process");
  const Settings::ProcessMode configured = configuredProcessMode();
  bool deferred = false;
  if (m_process != nullptr && m_process->state() != QProcess::NotRunning) {
    qInfo("waiting for current desktop core to exit before restarting");
    // One start for however many restarts are asked for while the core exits.
    if (!m_restartConnection) {
      m_restartConnection = connect(m_process, &QProcess::finished, this, [this] {
        disconnect(m_restartConnection);
        m_restartConnection = {};
        qInfo("desktop core exited, restarting");
        start();
      });
    }
    deferred = true;
  }
  if (m_lastProcessMode.has_value() && *m_lastProcessMode != configured) {
    qDebug("process mode changed to %s, stopping %s process", qUtf8Printable(processModeToString(configured)),
           qUtf8Printable(processModeToString(*m_lastProcessMode)));
    stop(m_lastProcessMode);
  } else {
    stop();
  }
  if (!deferred) {
    start();
  }
}

void CoreProcess::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
  if (sender() != nullptr && sender() != m_process) {
    return;
  }
  flushLogBuffers();
  setConnectionState(ConnectionState::Disconnected);
  m_retryTimer->stop();
  m_gracefulStopTimer->stop();
  // Only a core this controller is still starting or running ended by itself: one whose start
  // was cancelled or that was stopped ends here as asked.
  const bool wanted = m_processState == ProcessState::Started || m_processState == ProcessState::Starting;
  if (exitStatus == QProcess::CrashExit) {
    if (!wanted) {
      qDebug("desktop process ended by signal %d while stopping", exitCode);
      setProcessState(ProcessState::Stopped);
      return;
    }
    if (takeCrashRestart()) {
      qWarning("desktop process crashed (signal %d), restarting in %d ms", exitCode, kRetryDelayMs);
      m_exitReport = {ExitReport::Kind::Crash, exitCode, m_errorLines};
      setProcessState(ProcessState::RetryPending);
      m_retryTimer->start();
    } else {
      qWarning("desktop process crashed (signal %d) %d times within %lld s, not restarting", exitCode,
               kCrashRestartLimit + 1, kCrashWindowMs / 1000);
      m_exitReport = {ExitReport::Kind::CrashLimit, exitCode, m_errorLines};
      setProcessState(ProcessState::Stopped);
    }
    return;
  }
  if (exitCode != 0) {
    if (exitCode == kExitAlreadyRunning && wanted) {
      setProcessState(ProcessState::Stopped);
      checkExistingProcess();
      return;
    }
    qWarning("desktop process exited with code: %d", exitCode);
    if (wanted) {
      m_exitReport = {ExitReport::Kind::Error, exitCode, m_errorLines};
    }
    setProcessState(ProcessState::Stopped);
    return;
  }
  qDebug("desktop process exited normally");
  if (m_processState == ProcessState::Started) {
    qDebug("desktop process was running, retrying in %d ms", kRetryDelayMs);
    setProcessState(ProcessState::RetryPending);
    m_retryTimer->start();
  } else {
    setProcessState(ProcessState::Stopped);
  }
}

bool CoreProcess::takeCrashRestart()
{
  const qint64 now = m_clock.elapsed();
  while (!m_crashRestarts.isEmpty() && now - m_crashRestarts.front() >= kCrashWindowMs) {
    m_crashRestarts.removeFirst();
  }
  if (m_crashRestarts.size() >= kCrashRestartLimit) {
    return false;
  }
  m_crashRestarts.append(now);
  return true;
}

qint64 CoreProcess::processId() const
{
  return m_process != nullptr ? m_process->processId() : 0;
}

void CoreProcess::checkExistingProcess()
{
  qInfo("checking existing core");
  dropExistingCoreCheck();
  auto *client = new ipc::CoreIpcClient(this);
  m_existingCoreCheck = client;
  connect(client, &ipc::IpcClient::connected, this, [this] {
    qInfo("existing core has matching version, leaving it running");
    dropExistingCoreCheck();
  });
  connect(client, &ipc::IpcClient::versionMismatch, this, [client] {
    qInfo("existing core has mismatched version, asking it to stop");
    client->sendStop();
  });
  connect(client, &ipc::IpcClient::serverShutdown, this, [this] {
    qInfo("existing core stopped successfully");
    dropExistingCoreCheck();
    setProcessState(ProcessState::RetryPending);
    m_retryTimer->start();
  });
  connect(client, &ipc::IpcClient::connectionFailed, this, [this] {
    qCritical("could not contact existing core");
    dropExistingCoreCheck();
  });
  client->connectToServer();
}

void CoreProcess::dropExistingCoreCheck()
{
  if (m_existingCoreCheck != nullptr) {
    // Released with its signals cut, so that a late answer cannot start a core after a stop or
    // a newer start.
    m_existingCoreCheck->disconnect(this);
    m_existingCoreCheck->disconnectFromServer();
    m_existingCoreCheck->deleteLater();
    m_existingCoreCheck = nullptr;
  }
}

void CoreProcess::cleanup()
{
  qInfo("cleaning up core process");
  if (configuredProcessMode() == Settings::ProcessMode::Desktop && m_processState == ProcessState::Started) {
    stop();
  }
}

void CoreProcess::clearSettings()
{
  switch (configuredProcessMode()) {
  case Settings::ProcessMode::Service:
    qInfo("clearing core settings through daemon");
    m_daemonIpcClient->sendClearSettings();
    break;
  case Settings::ProcessMode::Desktop:
    qDebug("no core settings to clear in desktop mode");
    break;
  default:
    qCritical("not clearing core settings, unexpected process mode");
  }
}

void CoreProcess::retryDaemon()
{
  m_daemonIpcClient->connectToServer();
}

void CoreProcess::applyLogLevel()
{
  if (configuredProcessMode() != Settings::ProcessMode::Service) {
    return;
  }
  qDebug().noquote() << "setting daemon log level:" << Settings::logLevelText();
  m_daemonIpcClient->sendLogLevel(Settings::logLevelText());
}

QString CoreProcess::correctedAddress(const QString &address) const
{
  return wrapIpv6(address.simplified());
}

QString CoreProcess::processModeToString(Settings::ProcessMode mode)
{
  return QString::fromLatin1(QMetaEnum::fromType<Settings::ProcessMode>().valueToKey(static_cast<int>(mode)))
      .toLower();
}

QString CoreProcess::processStateToString(ProcessState state)
{
  return QString::fromLatin1(QMetaEnum::fromType<ProcessState>().valueToKey(static_cast<int>(state)))
      .toLower();
}

QString CoreProcess::makeQuotedArgs(const QString &program, const QStringList &args)
{
  QStringList items;
  for (const QString &arg : QStringList{program} + args) {
    const QString item = arg.simplified();
    const bool quoted = item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"'));
    items.append(item.contains(QLatin1Char(' ')) && !quoted ? QStringLiteral("\"%1\"").arg(item) : item);
  }
  return items.join(QLatin1Char(' '));
}

QString CoreProcess::wrapIpv6(const QString &address)
{
  if (address.isEmpty() || !address.contains(QLatin1Char(':'))) {
    return address;
  }
  QString wrapped = address;
  if (!wrapped.startsWith(QLatin1Char('['))) {
    wrapped.prepend(QLatin1Char('['));
  }
  if (!wrapped.endsWith(QLatin1Char(']'))) {
    wrapped.append(QLatin1Char(']'));
  }
  return wrapped;
}

void CoreProcess::onProcessReadyReadStandardOutput()
{
  if (m_process != nullptr) {
    readLogBytes(m_stdoutBuffer, m_process->readAllStandardOutput());
  }
}

void CoreProcess::onProcessReadyReadStandardError()
{
  if (m_process != nullptr) {
    readLogBytes(m_stderrBuffer, m_process->readAllStandardError());
  }
}

void CoreProcess::readLogBytes(QByteArray &buffer, const QByteArray &bytes)
{
  buffer += bytes;
  const qsizetype end = endOfLines(buffer);
  if (end > 0) {
    const QString text = QString::fromUtf8(buffer.left(end));
    buffer.remove(0, end);
    handleLogLines(text);
  }
}

void CoreProcess::flushLogBuffers()
{
  if (m_process != nullptr) {
    m_stdoutBuffer += m_process->readAllStandardOutput();
    m_stderrBuffer += m_process->readAllStandardError();
  }
  for (QByteArray *buffer : {&m_stdoutBuffer, &m_stderrBuffer}) {
    const QString text = QString::fromUtf8(*buffer);
    buffer->clear();
    handleLogLines(text);
  }
}

void CoreProcess::handleLogLines(const QString &text)
{
  static const QRegularExpression lineBreak(QStringLiteral("\r|\n|\r\n"));
  for (const QString &raw : text.split(lineBreak, Qt::SkipEmptyParts)) {
    // A line may quote a peer's text: nothing in it may reorder or break what is shown.
    const QString line = plainLogText(raw);
    if (line.isEmpty() || line.contains(kDroppedLine)) {
      continue;
    }
    // Only the core's own notification lines: a marker inside a line may come from a peer's name.
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    if (line.startsWith(kNotificationMarker) && bar >= 0) {
      emit notificationRequested(line.mid(kNotificationMarker.size(), bar - kNotificationMarker.size()),
                                 line.mid(bar + 1));
    }
    noteErrorLine(line);
    emit logLine(line);
  }
}

void CoreProcess::noteErrorLine(const QString &line)
{
  // "[<time>] ERROR: <text>": the text is what the user is shown of why the core ended.
  static const QRegularExpression errorLine(QStringLiteral("^\\[[^\\]]*\\] (?:FATAL|ERROR): (.+)$"));
  const QRegularExpressionMatch match = errorLine.match(line);
  if (!match.hasMatch()) {
    return;
  }
  m_errorLines.append(match.captured(1));
  while (m_errorLines.size() > kReportedErrorLines) {
    m_errorLines.removeFirst();
  }
}

void CoreProcess::setupDaemonLogTail(const QString &path)
{
  qDebug().noquote() << "daemon log path:" << path;
  // The path comes from whoever serves the service's socket: only a log file that already
  // exists, is a plain file and belongs to this user is followed, and nothing is created.
  const QFileInfo info(path);
  if (!info.exists() || info.isSymLink() || !info.isFile() || info.ownerId() != geteuid()) {
    qWarning().noquote() << "daemon log path is not a file of this user, not following it:" << path;
    return;
  }
  if (m_daemonFileTail != nullptr) {
    m_daemonFileTail->setWatchedFile(path);
    return;
  }
  m_daemonFileTail = new FileTail(path, this);
  connect(m_daemonFileTail, &FileTail::newLine, this, &CoreProcess::handleLogLines);
}

void CoreProcess::onCoreIpcMessageReceived(const QString &command, const QString &args)
{
  if (command == QLatin1String("connectionState")) {
    const auto state = enumFromKey<ConnectionState>(args);
    if (!state.has_value()) {
      qWarning("core ipc got unknown connection state: %s", qUtf8Printable(args));
    } else {
      setConnectionState(*state);
    }
  } else if (command == QLatin1String("connectedClients")) {
    QStringList clients;
    if (!args.isEmpty()) {
      for (const QString &name : args.split(QLatin1Char(','))) {
        clients.append(plainPeerText(name));
      }
    }
    emit connectedClientsChanged(clients);
  } else if (command == QLatin1String("secureSocket")) {
    emit secureSocket(true);
    if (args != m_secureSocketVersion) {
      m_secureSocketVersion = args;
      emit securityLevelChanged(args);
    }
  } else if (command == QLatin1String("unrecognisedClient")) {
    emit unrecognisedClient(plainPeerText(args));
  } else if (command == QLatin1String("invalidClientName")) {
    emit invalidClientName();
  } else if (command == QLatin1String("connectionRefused")) {
    const auto reason = enumFromKey<core::ConnectionRefusal>(args);
    if (!reason.has_value()) {
      qWarning("core ipc got unknown connection refusal: %s", qUtf8Printable(args));
    } else {
      emit connectionRefused(*reason);
    }
  } else if (command == QLatin1String("connectionFailed")) {
    const auto failure = enumFromKey<core::ConnectionFailure>(args);
    if (!failure.has_value()) {
      qWarning("core ipc got unknown connection failure: %s", qUtf8Printable(args));
    }
    setConnectionFailure(failure.value_or(core::ConnectionFailure::Other));
  } else if (command == QLatin1String("retryIn")) {
    bool ok = false;
    const int seconds = args.toInt(&ok, 10);
    emit retryIn(ok ? seconds : 0);
  } else if (command == QLatin1String("peerAddress")) {
    m_peerAddress = plainPeerText(args);
  } else if (command == QLatin1String("peerFingerprint")) {
    emit peerFingerprint(args, std::exchange(m_peerAddress, QString()));
  } else if (command == QLatin1String("missingKeyboardLayouts")) {
    emit missingKeyboardLayouts(plainPeerText(args));
  }
}

} // namespace brimlock::gui
