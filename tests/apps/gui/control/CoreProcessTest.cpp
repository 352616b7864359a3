#include "gui/control/CoreProcess.h"
#include "gui/base/GuiVersion.h"
#include "gui/control/CoreIpcClient.h"
#include "gui/layout/ServerConfig.h"

#include "GuiTestSupport.h"
#include "net/SecureUtils.h"
#include "support/LoopbackPort.h"
#include "support/TemporarySettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <unistd.h>

using brimlock::core::ConnectionRefusal;
using brimlock::core::ConnectionState;
using brimlock::core::ProcessState;
using brimlock::gui::CoreProcess;
using brimlock::gui::ipcVersionText;
using brimlock::gui::ipc::CoreIpcClient;
using brimlock::gui::ipc::IpcClient;

namespace brimlock::core {

inline void PrintTo(ProcessState state, std::ostream *os)
{
  *os << CoreProcess::processStateToString(state).toStdString();
}

} // namespace brimlock::core

namespace {

// The GUI's settings in the default place of a home, configuration, state and socket folder of
// the test's own, so that a child core started by the controller reads the same settings and
// serves its socket where the controller looks for it.
class CoreProcessTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    ASSERT_TRUE(QDir().mkpath(path("tmp")));
    qputenv("TMPDIR", path("tmp").toUtf8());
    m_settings.setUpDefaultLocations("tolvane_gui_tests");
    // A client core keeps trying a server that never answers.
    Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()));
    Settings::setValue(Settings::Core::ProcessMode, static_cast<int>(Settings::ProcessMode::Desktop));
    const QString certificate = Settings::value(Settings::Security::Certificate).toString();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(certificate).absolutePath()));
    brimlock::generatePemSelfSignedCert(certificate, 2048);
    m_layout = std::make_unique<ServerConfig>(5, 3);
  }

  void TearDown() override
  {
    m_controller.reset();
    for (auto &process : m_outside) {
      process->kill();
      process->waitForFinished();
    }
    m_settings.tearDown();
  }

  QString path(const QString &name) const { return m_settings.path(name); }

  // A controller on the core program at the path, recording its process states.
  CoreProcess &controller(const QString &corePath = QStringLiteral(TOLVANE_CORE_PATH),
                          Settings::CoreMode mode = Settings::CoreMode::Client)
  {
    m_controller = std::make_unique<CoreProcess>(*m_layout, corePath);
    m_controller->setMode(mode);
    QObject::connect(m_controller.get(), &CoreProcess::processStateChanged,
                     [this](ProcessState state) { m_states.push_back(state); });
    return *m_controller;
  }

  // A stand-in core program: a shell script with the given body.
  QString script(const QString &name, const QByteArray &body)
  {
    const QString file = path(name);
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("#!/bin/sh\n" + body + "\n");
    out.close();
    out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    return file;
  }

  bool waitForState(ProcessState state, int count = 1, int timeoutMs = 60000)
  {
    return waitFor([&] { return std::count(m_states.begin(), m_states.end(), state) >= count; }, timeoutMs);
  }

  // Starts a core outside the controller and waits until its socket answers.
  QProcess &outsideCore()
  {
    m_outside.push_back(std::make_unique<QProcess>());
    QProcess &core = *m_outside.back();
    core.start(QStringLiteral(TOLVANE_CORE_PATH), {"client"});
    EXPECT_TRUE(core.waitForStarted(60000));
    CoreIpcClient probe(nullptr);
    QSignalSpy connected(&probe, &IpcClient::connected);
    EXPECT_TRUE(waitFor([&] {
      if (probe.state() == IpcClient::Unconnected) {
        probe.connectToServer();
      }
      return connected.count() > 0;
    }));
    return core;
  }

  // Asks the running core to quit, as if it ended by itself.
  void askCoreToQuit()
  {
    CoreIpcClient client(nullptr);
    QSignalSpy shutdown(&client, &IpcClient::serverShutdown);
    QObject::connect(&client, &IpcClient::connected, [&client] { client.sendStop(); });
    client.connectToServer();
    ASSERT_TRUE(waitFor([&] { return shutdown.count() > 0; }));
  }

  TemporarySettings m_settings;
  std::unique_ptr<ServerConfig> m_layout;
  std::unique_ptr<CoreProcess> m_controller;
  std::vector<ProcessState> m_states;
  std::vector<std::unique_ptr<QProcess>> m_outside;
  LogCapture m_log;
};

using S = ProcessState;

// A step of a state machine case: a call of the controller or something the test does.
enum class Do { Start, Stop, Restart, Cleanup, CoreQuits, AwaitLink, ServiceUp };

// Makes the call a step names; false for the steps that are the test's own.
bool callController(CoreProcess &core, Do action)
{
  switch (action) {
  case Do::Start:
    core.start();
    return true;
  case Do::Stop:
    core.stop();
    return true;
  case Do::Restart:
    core.restart();
    return true;
  case Do::Cleanup:
    core.cleanup();
    return true;
  default:
    return false;
  }
}

TEST_F(CoreProcessTest, DesktopStartAndGracefulStop)
{
  CoreProcess &core = controller();
  QSignalSpy connection(&core, &CoreProcess::connectionStateChanged);
  QSignalSpy lines(&core, &CoreProcess::logLine);
  core.start();
  ASSERT_TRUE(waitForState(S::Started));
  EXPECT_EQ(m_log.count("running command: " + QStringLiteral(TOLVANE_CORE_PATH) + " client"), 1);
  // The controller links to the core, which reports its attempts to reach the server.
  ASSERT_TRUE(waitFor([&] { return m_log.count("connected to core ipc server") == 1; }));
  ASSERT_TRUE(waitFor([&] { return !lines.isEmpty(); }));

  core.stop();
  ASSERT_TRUE(waitForState(S::Stopped));
  EXPECT_EQ(m_states, (std::vector<S>{S::Starting, S::Started, S::Stopping, S::Stopped}));
  EXPECT_EQ(m_log.count("sending stop command to core process"), 1);
  EXPECT_EQ(m_log.count("forcing terminate"), 0);
  EXPECT_EQ(core.connectionState(), ConnectionState::Disconnected);
  ASSERT_GE(connection.count(), 2);
  EXPECT_EQ(connection.first().first().value<ConnectionState>(), ConnectionState::Connecting);
}

TEST_F(CoreProcessTest, DesktopStateMachine)
{
  struct Step
  {
    Do action;
    S until; // the state to wait for afterwards
    int count = 1;
  };
  struct Case
  {
    const char *name;
    QByteArray script; // a stand-in core program's body; empty: the real core
    bool outsideCore;  // another core runs already
    std::vector<Step> steps;
    std::vector<S> expected;
    const char *logged; // a line the run must log
  } cases[] = {
      {"the core ends by itself with code 0 and is started again after a second",
       {},
       false,
       {{Do::Start, S::Started},
        {Do::AwaitLink, S::Started},
        {Do::CoreQuits, S::Started, 2},
        {Do::Stop, S::Stopped}},
       {S::Starting, S::Started, S::RetryPending, S::Starting, S::Started, S::Stopping, S::Stopped},
       "desktop process was running, retrying in 1000 ms"},
      {"restart waits for the running core and starts it once",
       {},
       false,
       {{Do::Start, S::Started},
        {Do::AwaitLink, S::Started},
        {Do::Restart, S::Started, 2},
        {Do::Stop, S::Stopped}},
       {S::Starting, S::Started, S::Stopping, S::Stopped, S::Starting, S::Started, S::Stopping, S::Stopped},
       "desktop core exited, restarting"},
      {"another core of this version runs: it is left running",
       {},
       true,
       {{Do::Start, S::Stopped}},
       {S::Starting, S::Started, S::Stopped},
       "existing core has matching version, leaving it running"},
      {"any other exit code stops",
       "exit 3",
       false,
       {{Do::Start, S::Stopped}},
       {S::Starting, S::Started, S::Stopped},
       "desktop process exited with code: 3"},
      {"a crash is started again after a second, three times, then no more within the minute",
       "kill -9 $$",
       false,
       {{Do::Start, S::Stopped}},
       {S::Starting, S::Started, S::RetryPending, S::Starting, S::Started, S::RetryPending, S::Starting,
        S::Started, S::RetryPending, S::Starting, S::Started, S::Stopped},
       "desktop process crashed (signal 9) 4 times within 60 s, not restarting"},
      {"a stop while the retry is pending ends in Stopped",
       "exit 0",
       false,
       {{Do::Start, S::RetryPending}, {Do::Stop, S::Stopped}},
       {S::Starting, S::Started, S::RetryPending, S::Stopping, S::Stopped},
       "process is not running, skipping terminate"},
      {"a core program that does not start",
       {},
       false,
       {{Do::Start, S::Stopped}},
       {S::Starting, S::Stopped},
       "core process failed to start"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_states.clear();
    if (c.outsideCore) {
      outsideCore();
    }
    QString program = QStringLiteral(TOLVANE_CORE_PATH);
    if (!c.script.isEmpty()) {
      program = script("core.sh", c.script);
    } else if (QString(c.logged) == "core process failed to start") {
      program = path("no-such-core");
    }
    CoreProcess &core = controller(program);
    QSignalSpy errors(&core, &CoreProcess::error);
    for (const Step &step : c.steps) {
      if (step.action == Do::CoreQuits) {
        askCoreToQuit();
      } else if (step.action == Do::AwaitLink) {
        ASSERT_TRUE(waitFor([&] { return m_log.count("connected to core ipc server") >= 1; }));
      } else {
        ASSERT_TRUE(callController(core, step.action));
      }
      ASSERT_TRUE(waitForState(step.until, step.count));
    }
    // Nothing moves on by itself afterwards.
    pumpFor(1500);
    EXPECT_EQ(m_states, c.expected);
    EXPECT_GE(m_log.count(c.logged), 1);
    const bool neverStarted = c.expected == std::vector<S>{S::Starting, S::Stopped};
    EXPECT_EQ(errors.count(), neverStarted ? 1 : 0);
    for (auto &process : m_outside) {
      EXPECT_EQ(process->state(), QProcess::Running) << "the outside core was left running";
      process->kill();
      process->waitForFinished();
    }
    m_outside.clear();
    m_controller.reset();
  }
}

// What the controller keeps of how the core ended by itself: its exit code or signal and its
// latest error lines; nothing for a core that was stopped, and nothing once a start is asked for.
TEST_F(CoreProcessTest, TheExitReportTellsHowTheCoreEndedByItself)
{
  using Kind = CoreProcess::ExitReport::Kind;
  const struct
  {
    const char *name;
    QByteArray script;
    bool stop; // the test stops the core once it has started
    S until;
    Kind kind;
    int code;
    QStringList lines;
  } cases[] = {
      {"an error exit keeps the latest five error and fatal lines",
       "for n in 1 2 3 4 5 6; do echo \"[t] ERROR: error $n\"; echo \"[t] INFO: fine $n\"; done\n"
       "echo \"[t] FATAL: last words\" >&2\nexit 4",
       false,
       S::Stopped,
       Kind::Error,
       4,
       {"error 3", "error 4", "error 5", "error 6", "last words"}},
      {"an error exit without error lines", "exit 2", false, S::Stopped, Kind::Error, 2, {}},
      {"a crash",
       "echo '[t] ERROR: falling over'\nkill -9 $$",
       false,
       S::RetryPending,
       Kind::Crash,
       9,
       {"falling over"}},
      {"a core the user stopped",
       "echo '[t] ERROR: not asked'\nexec sleep 30",
       true,
       S::Stopped,
       Kind::None,
       0,
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    m_states.clear();
    CoreProcess &core = controller(script("core.sh", c.script));
    core.start();
    if (c.stop) {
      ASSERT_TRUE(waitForState(S::Started));
      core.stop();
    }
    ASSERT_TRUE(waitForState(c.until));
    const CoreProcess::ExitReport &report = core.exitReport();
    EXPECT_EQ(report.kind, c.kind);
    EXPECT_EQ(report.code, c.code);
    EXPECT_EQ(report.errorLines, c.lines);
    // A start asked for afresh (not the retry) forgets it.
    core.stop();
    core.start();
    EXPECT_EQ(core.exitReport().kind, Kind::None);
    core.stop();
    ASSERT_TRUE(waitFor([&] { return core.processState() == S::Stopped; }));
    m_controller.reset();
  }
}

TEST_F(CoreProcessTest, AnOutsideCoreOfAnotherVersionIsAskedToStopAndTheStartRepeated)
{
  FakeLineServer other(QStringLiteral("tolvane-core"));
  other.setHandler([](QLocalSocket *client, const QString &line) {
    if (line.startsWith("hello=")) {
      FakeLineServer::send(client, "versionMismatch=0.9.0+00000000");
    } else if (line == "stop") {
      FakeLineServer::send(client, "ok");
      FakeLineServer::send(client, "bye");
    }
  });
  CoreProcess &core = controller(script("core.sh", "exit 5"));
  core.start();
  ASSERT_TRUE(waitForState(S::Starting, 2));
  core.stop();
  ASSERT_TRUE(
      waitFor([&] { return m_log.count("existing core has mismatched version, asking it to stop") >= 1; }));
  EXPECT_TRUE(other.lines().contains("stop"));
  ASSERT_GE(m_states.size(), 5u);
  EXPECT_EQ((std::vector<S>(m_states.begin(), m_states.begin() + 5)),
            (std::vector<S>{S::Starting, S::Started, S::Stopped, S::RetryPending, S::Starting}));
  // A check still under way when the stop came starts nothing afterwards.
  ASSERT_TRUE(waitForState(S::Stopped, 2));
  const size_t settled = m_states.size();
  pumpFor(1500);
  EXPECT_EQ(m_states.size(), settled);
  EXPECT_EQ(m_states.back(), S::Stopped);
}

// The background service, outside the system: it answers the greeting, runs a core on "start",
// stops it on "stop", names its log file on "logPath" and answers "ok" to the rest.
class FakeService
{
public:
  explicit FakeService(const QString &logPath)
      : m_server(QStringLiteral("tolvane-daemon")), m_logPath(logPath)
  {
    m_server.setHandler([this](QLocalSocket *client, const QString &line) {
      if (line.startsWith("hello=")) {
        FakeLineServer::send(client, line);
        return;
      }
      if (line == "start") {
        m_core = std::make_unique<QProcess>();
        m_core->start(QStringLiteral(TOLVANE_CORE_PATH), {"client"});
      } else if (line == "stop" && m_core) {
        m_core->terminate();
        m_core->waitForFinished(60000);
      } else if (line == "logPath") {
        FakeLineServer::send(client, "logPath=" + m_logPath);
        return;
      }
      FakeLineServer::send(client, "ok");
    });
  }
  ~FakeService()
  {
    if (m_core) {
      m_core->kill();
      m_core->waitForFinished();
    }
  }

  const FakeLineServer &server() const { return m_server; }
  bool coreRuns() const { return m_core && m_core->state() == QProcess::Running; }
  int count(const QString &line) const { return static_cast<int>(m_server.lines().count(line)); }

private:
  FakeLineServer m_server;
  QString m_logPath;
  std::unique_ptr<QProcess> m_core;
};

TEST_F(CoreProcessTest, ServiceStateMachine)
{
  struct Step
  {
    Do action;
    std::optional<S> until;
  };
  struct Case
  {
    const char *name;
    std::vector<Step> steps;
    std::vector<S> expected;
    int starts; // "start" lines the service received
    int stops;  // "stop" lines
  } cases[] = {
      {"start, link to the core, stop",
       {{Do::ServiceUp, {}}, {Do::Start, S::Started}, {Do::AwaitLink, {}}, {Do::Stop, S::Stopped}},
       {S::Starting, S::Started, S::Stopping, S::Stopped},
       1,
       1},
      {"two starts while the service is not up yet send one start",
       {{Do::Start, {}}, {Do::Start, {}}, {Do::ServiceUp, S::Started}, {Do::AwaitLink, {}}},
       {S::Starting, S::Started},
       1,
       0},
      {"a stop while the start waits for the service drops the start",
       {{Do::Start, {}}, {Do::Stop, S::Stopped}, {Do::ServiceUp, {}}},
       {S::Starting, S::Stopped},
       0,
       0},
      {"closing the window leaves the service's core running",
       {{Do::ServiceUp, {}}, {Do::Start, S::Started}, {Do::Cleanup, {}}},
       {S::Starting, S::Started},
       1,
       0},
  };
  Settings::setValue(Settings::Core::ProcessMode, static_cast<int>(Settings::ProcessMode::Service));
  QFile log(path("service.log"));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  log.close();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_states.clear();
    std::unique_ptr<FakeService> service;
    CoreProcess &core = controller();
    const int links = m_log.count("connected to core ipc server");
    for (const Step &step : c.steps) {
      switch (step.action) {
      case Do::ServiceUp:
        // Late enough for the controller to have tried in vain when it is waiting already.
        pumpFor(600);
        service = std::make_unique<FakeService>(path("service.log"));
        ASSERT_TRUE(service->server().isListening());
        break;
      case Do::AwaitLink:
        ASSERT_TRUE(waitFor([&] { return m_log.count("connected to core ipc server") > links; }));
        break;
      default:
        ASSERT_TRUE(callController(core, step.action));
      }
      if (step.until.has_value()) {
        ASSERT_TRUE(waitForState(*step.until));
      }
    }
    // Every link to the service asks for its log file.
    ASSERT_TRUE(service->server().waitForLine("logPath"));
    pumpFor(300);
    EXPECT_EQ(m_states, c.expected);
    EXPECT_EQ(service->count("start"), c.starts);
    EXPECT_EQ(service->count("configFile=" + Settings::settingsFile()), c.starts);
    EXPECT_EQ(service->count("stop"), c.stops);
    EXPECT_EQ(service->count("logLevel=" + Settings::logLevelText()), 1);
    EXPECT_EQ(service->coreRuns(), c.starts > c.stops);
    m_controller.reset();
  }
}

TEST_F(CoreProcessTest, OnlyTheServicesOwnLogFileIsFollowed)
{
  Settings::setValue(Settings::Core::ProcessMode, static_cast<int>(Settings::ProcessMode::Service));
  QFile plain(path("service.log"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  QFile others(path("others.log"));
  ASSERT_TRUE(others.open(QIODevice::WriteOnly));
  others.close();
  ASSERT_EQ(::chown(QFile::encodeName(others.fileName()).constData(), 4242, 4242), 0);
  ASSERT_TRUE(QFile::link(plain.fileName(), path("link.log")));

  struct Case
  {
    const char *name;
    QString path;
    bool followed;
  } cases[] = {
      {"a regular file of this user", path("service.log"), true},
      {"a link to it", path("link.log"), false},
      {"a file of another user", path("others.log"), false},
      {"a folder", path("tmp"), false},
      {"nothing yet", path("missing.log"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service(c.path);
    CoreProcess &core = controller();
    QSignalSpy lines(&core, &CoreProcess::logLine);
    core.retryDaemon();
    ASSERT_TRUE(service.server().waitForLine("logPath"));
    pumpFor(200);
    QFile file(c.path);
    if (QFileInfo(c.path).isFile() && file.open(QIODevice::Append)) {
      file.write("service line\n");
      file.close();
    }
    EXPECT_EQ(waitFor([&] { return !lines.isEmpty(); }, c.followed ? 30000 : 1000), c.followed);
    if (c.followed) {
      EXPECT_EQ(lines.first().first().toString(), "service line");
    }
    EXPECT_FALSE(QFileInfo::exists(path("missing.log")));
    m_controller.reset();
  }
}

TEST_F(CoreProcessTest, AServerStartWritesTheLayoutForTheCoreFirst)
{
  const QString written = Settings::defaultValue(Settings::Server::ExternalConfigFile).toString();
  struct Case
  {
    const char *name;
    bool external;
    std::vector<S> expected;
    bool ran; // the core program ran
  } cases[] = {
      {"the layout's text is written", false, {S::Starting, S::Started, S::Stopped}, true},
      {"an unreadable file of the user's own fails the start", true, {S::Starting, S::Stopped}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_states.clear();
    QFile::remove(written);
    Settings::setValue(Settings::Server::ExternalConfig, c.external);
    Settings::setValue(Settings::Server::ExternalConfigFile, path("no-such-layout.conf"));
    CoreProcess &core =
        controller(script("core.sh", "echo \"arguments: $*\"\nexit 3"), Settings::CoreMode::Server);
    QSignalSpy lines(&core, &CoreProcess::logLine);
    QSignalSpy errors(&core, &CoreProcess::error);
    core.start();
    ASSERT_TRUE(waitForState(S::Stopped));
    pumpFor(100);
    EXPECT_EQ(m_states, c.expected);
    EXPECT_EQ(errors.count(), c.ran ? 0 : 1);
    EXPECT_EQ(lines.count(), c.ran ? 1 : 0);
    if (c.ran) {
      EXPECT_EQ(lines.first().first().toString(), "arguments: server");
      QFile text(written);
      ASSERT_TRUE(text.open(QIODevice::ReadOnly));
      EXPECT_TRUE(text.readAll().startsWith("section: links\n"));
    } else {
      EXPECT_FALSE(QFile::exists(written));
    }
    m_controller.reset();
  }
}

TEST_F(CoreProcessTest, TheChildsOutputBecomesLogLinesWhateverTheReadsCut)
{
  CoreProcess &core =
      controller(script("core.sh", "printf 'first\\r\\nsecond\\n\\nthi'\n"
                                   "sleep 0.3\n"
                                   "printf 'rd line\\ncalling TIS/TSM in non-main thread environment\\n'\n"
                                   "printf 'OSX Notification: Title|Body | more\\n'\n"
                                   "printf 'peer OSX Notification: Fake|Posted by a name\\n'\n"
                                   "printf 'OSX Notification: no bar\\n'\n"
                                   "printf 'last, without a line feed' >&2\n"
                                   "exit 7"));
  QSignalSpy lines(&core, &CoreProcess::logLine);
  QSignalSpy notifications(&core, &CoreProcess::notificationRequested);
  core.start();
  ASSERT_TRUE(waitForState(S::Stopped));
  QStringList got;
  for (const auto &arguments : lines) {
    got.append(arguments.at(0).toString());
  }
  EXPECT_EQ(got, (QStringList{"first", "second", "third line", "OSX Notification: Title|Body | more",
                              "peer OSX Notification: Fake|Posted by a name", "OSX Notification: no bar",
                              "last, without a line feed"}));
  ASSERT_EQ(notifications.count(), 1);
  EXPECT_EQ(notifications.first(), (QList<QVariant>{"Title", "Body | more"}));
}

TEST_F(CoreProcessTest, CoreReportsBecomeSignals)
{
  CoreProcess &core = controller();
  QSignalSpy connection(&core, &CoreProcess::connectionStateChanged);
  QSignalSpy clients(&core, &CoreProcess::connectedClientsChanged);
  QSignalSpy secure(&core, &CoreProcess::secureSocket);
  QSignalSpy level(&core, &CoreProcess::securityLevelChanged);
  QSignalSpy unrecognised(&core, &CoreProcess::unrecognisedClient);
  QSignalSpy refused(&core, &CoreProcess::connectionRefused);
  QSignalSpy retry(&core, &CoreProcess::retryIn);
  QSignalSpy fingerprint(&core, &CoreProcess::peerFingerprint);
  QSignalSpy layouts(&core, &CoreProcess::missingKeyboardLayouts);

  struct Case
  {
    const char *command;
    const char *args;
    QSignalSpy *spy; // null: nothing is emitted
    QVariant value;
  } cases[] = {
      {"connectionState", "Listening", &connection, QVariant::fromValue(ConnectionState::Listening)},
      {"connectionState", "Listening", nullptr, {}},
      {"connectionState", "listening", nullptr, {}},
      {"connectionState", "ConnectionState::Connected", nullptr, {}},
      {"connectedClients", "", &clients, QStringList()},
      {"connectedClients", "a,,b", &clients, QStringList{"a", "", "b"}},
      {"connectedClients", "a,,b", &clients, QStringList{"a", "", "b"}},
      {"secureSocket", "TLSv1.3", &level, QString("TLSv1.3")},
      {"secureSocket", "TLSv1.3", nullptr, {}},
      {"unrecognisedClient", "laptop", &unrecognised, QString("laptop")},
      {"connectionRefused", "UnknownClient", &refused, QVariant::fromValue(ConnectionRefusal::UnknownClient)},
      {"connectionRefused", "Bogus", nullptr, {}},
      {"retryIn", "15", &retry, 15},
      {"retryIn", "soon", &retry, 0},
      {"retryIn", "99999999999", &retry, 0},
      {"peerFingerprint", "AB:CD", &fingerprint, QString("AB:CD")},
      {"missingKeyboardLayouts", "de, fr", &layouts, QString("de, fr")},
      {"somethingNew", "x", nullptr, {}},
  };
  std::vector<QSignalSpy *> spies = {&connection, &clients, &level,       &unrecognised,
                                     &refused,    &retry,   &fingerprint, &layouts};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.command) + "=" + c.args);
    std::vector<qsizetype> before;
    for (QSignalSpy *spy : spies) {
      before.push_back(spy->count());
    }
    core.onCoreIpcMessageReceived(c.command, c.args);
    for (size_t i = 0; i < spies.size(); ++i) {
      EXPECT_EQ(spies[i]->count(), before[i] + (spies[i] == c.spy ? 1 : 0)) << "signal " << i;
    }
    if (c.spy != nullptr) {
      EXPECT_EQ(c.spy->last().first(), c.value);
    }
  }
  EXPECT_EQ(secure.count(), 2) << "every secureSocket report says the link is secure";
  EXPECT_EQ(m_log.count("core ipc got unknown connection state: listening"), 1);
  EXPECT_EQ(m_log.count("core ipc got unknown connection refusal: Bogus"), 1);
}

// The reason of the client's latest failed attempt is kept, replaced at each failed attempt
// (announced only when it changed), and forgotten once the client connects; a reason this GUI
// does not know counts as an unnamed failure.
TEST_F(CoreProcessTest, TheLatestFailedAttemptsReasonIsKeptUntilTheClientConnects)
{
  using brimlock::core::ConnectionFailure;
  CoreProcess &core = controller();
  QSignalSpy changed(&core, &CoreProcess::connectionFailureChanged);
  EXPECT_FALSE(core.connectionFailure().has_value());

  const struct
  {
    const char *command;
    const char *args;
    std::optional<ConnectionFailure> failure;
    int announcements;
  } steps[] = {
      {"connectionFailed", "HostNotFound", ConnectionFailure::HostNotFound, 1},
      {"connectionState", "Connecting", ConnectionFailure::HostNotFound, 1},
      {"connectionFailed", "HostNotFound", ConnectionFailure::HostNotFound, 1},
      {"connectionFailed", "ClosedBeforeHandshake", ConnectionFailure::ClosedBeforeHandshake, 2},
      {"connectionFailed", "SomethingNewer", ConnectionFailure::Other, 3},
      {"connectionState", "Connected", std::nullopt, 4},
      {"connectionState", "Disconnected", std::nullopt, 4},
      {"connectionFailed", "Untrusted", ConnectionFailure::Untrusted, 5},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(std::string(step.command) + "=" + step.args);
    core.onCoreIpcMessageReceived(step.command, step.args);
    EXPECT_EQ(core.connectionFailure(), step.failure);
    EXPECT_EQ(changed.count(), step.announcements);
  }
  EXPECT_EQ(m_log.count("core ipc got unknown connection failure: SomethingNewer"), 1);
}

TEST_F(CoreProcessTest, TextHelpers)
{
  EXPECT_EQ(CoreProcess::processStateToString(S::RetryPending), "retrypending");
  EXPECT_EQ(CoreProcess::processStateToString(S::Starting), "starting");
  EXPECT_EQ(CoreProcess::processModeToString(Settings::ProcessMode::Service), "service");
  EXPECT_EQ(CoreProcess::makeQuotedArgs("/Apps/My Tolvane/tolvane-core", {"server"}),
            "\"/Apps/My Tolvane/tolvane-core\" server");
  EXPECT_EQ(CoreProcess::makeQuotedArgs(" \"/a b\" ", {"x  y"}), "\"/a b\" \"x y\"");
  EXPECT_EQ(CoreProcess::wrapIpv6("fe80::1"), "[fe80::1]");
  EXPECT_EQ(CoreProcess::wrapIpv6("[fe80::1]"), "[fe80::1]");
  EXPECT_EQ(CoreProcess::wrapIpv6("desk.local"), "desk.local");
  EXPECT_EQ(CoreProcess::wrapIpv6(""), "");
  CoreProcess &core = controller();
  EXPECT_EQ(core.correctedAddress("  fe80::1 "), "[fe80::1]");
  EXPECT_EQ(core.correctedAddress(" my   host "), "my host");
}

} // namespace
