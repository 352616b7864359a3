#include "core/CoreVersion.h"
#include "support/CoreFolders.h"
#include "support/IpcTestClient.h"
#include "support/LoopbackPort.h"
#include "support/QtPrinters.h"
#include "support/SignalProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using brimlock::core::ipcVersionText;

namespace {

// Runs the built tolvane-core with a home, configuration, state and temporary folder of its own,
// so that its single-instance key and its socket meet only the programs this test starts.
class CoreProgramTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_environment = m_folders.environment();
    // The client mode stays up only with a server to try: one that never answers.
    ASSERT_TRUE(QDir(path("config")).mkpath(QStringLiteral("Tolvane")));
    QFile defaults(path("config/Tolvane/Tolvane.conf"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(clientGroup());
  }

  static QByteArray clientGroup()
  {
    return "[client]\nremoteHost=127.0.0.1:" + QByteArray::number(freeLoopbackPort()) + "\n";
  }

  void TearDown() override
  {
    for (auto &process : m_running) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
      }
    }
  }

  QString path(const QString &name) const { return m_folders.path(name); }
  QString socketPath() const { return path("tmp/tolvane-core"); }

  // A settings file with the given "log" group lines.
  QString settingsFile(const QByteArray &logLines)
  {
    const QString file = path("settings.conf");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(clientGroup() + "[log]\n" + logLines + "\n");
    return file;
  }

  QProcess &start(const QStringList &arguments) { return startProgram(QStringLiteral(TOLVANE_CORE_PATH), arguments); }

  QProcess &startProgram(const QString &program, const QStringList &arguments)
  {
    m_running.push_back(std::make_unique<QProcess>());
    QProcess &process = *m_running.back();
    process.setProcessEnvironment(m_environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted(60000));
    return process;
  }

  struct Result
  {
    int code = -1;
    QString out;
    QString err;
  };

  static Result finish(QProcess &process)
  {
    Result result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
      return result;
    }
    result.code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
  }

  Result run(const QStringList &arguments) { return finish(start(arguments)); }

  // Whether the running program writes the text (on either channel) within the time.
  static bool waitForOutput(QProcess &process, const char *text)
  {
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(text) && timer.elapsed() < 60000 && process.state() == QProcess::Running) {
      process.waitForReadyRead(50);
      output += process.readAllStandardOutput() + process.readAllStandardError();
    }
    return output.contains(text);
  }

  // A GUI's connection to the running core, once its socket answers.
  std::unique_ptr<IpcTestClient> connectToCore(QProcess &core)
  {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000 && core.state() == QProcess::Running) {
      auto client = std::make_unique<IpcTestClient>(false);
      if (client->connectTo(socketPath())) {
        return client;
      }
      core.waitForFinished(50);
    }
    ADD_FAILURE() << "the core's socket did not answer";
    return std::make_unique<IpcTestClient>(false);
  }

  // Stops the running core as the GUI does, over its socket; it must end with code 0.
  void stopThroughIpc(QProcess &core)
  {
    auto gui = connectToCore(core);
    ASSERT_EQ(gui->greet(ipcVersionText()), "hello=" + ipcVersionText());
    gui->send(QStringLiteral("stop"));
    EXPECT_EQ(nextAnswer(*gui), "ok");
    EXPECT_EQ(finish(core).code, 0);
  }

  // The next line that is not one of the client mode's reports of its attempts.
  static QString nextAnswer(IpcTestClient &gui)
  {
    QString line;
    do {
      line = gui.readLine();
    } while (line.startsWith("connectionState=") || line.startsWith("retryIn=") ||
             line.startsWith("connectionFailed="));
    return line;
  }

  CoreFolders m_folders;
  QProcessEnvironment m_environment;
  std::vector<std::unique_ptr<QProcess>> m_running;
};

TEST_F(CoreProgramTest, CommandLinesThatEndAtOnce)
{
  struct Case
  {
    QStringList arguments;
    int code;
    const char *out; // expected at the start of standard output; null: nothing on it
    const char *err; // expected in standard error
  } cases[] = {
      {{"--help"}, 0, "tolvane-core: 1.0.1\nUsage: tolvane-core coremode [options]\n", ""},
      {{"-h", "server"}, 0, "tolvane-core: 1.0.1\nUsage:", ""},
      {{"--version"}, 0, "tolvane-core v1.0.1, protocol v1.8\n", ""},
      {{"-version", "server"}, 0, "tolvane-core v1.0.1, protocol v1.8\n", ""},
      {{"-v", "--help"}, 0, "tolvane-core: 1.0.1\nUsage:", ""},
      {{}, 0, "tolvane-core: 1.0.1\nUsage:", ""},
      {{"bogus"}, 2, nullptr, "tolvane-core: unknown mode `bogus', expected server or client\n"},
      {{""}, 2, nullptr, "unknown mode `'"},
      {{"--bogus", "server"}, 2, nullptr, "tolvane-core: Unknown option 'bogus'.\n"},
      {{"server", "-s"}, 2, nullptr, "Missing value after '-s'."},
      {{"server", "-s", "/nonexistent/settings.conf"},
       2,
       nullptr,
       "cannot read the settings file `/nonexistent/settings.conf'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Result result = run(c.arguments);
    EXPECT_EQ(result.code, c.code);
    if (c.out != nullptr) {
      EXPECT_TRUE(result.out.startsWith(QString::fromUtf8(c.out))) << result.out.toStdString();
    } else {
      EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.err))) << result.err.toStdString();
    if (c.code != 0) {
      EXPECT_TRUE(result.err.contains("Try `tolvane-core --help' for more information."))
          << result.err.toStdString();
    }
  }
}

TEST_F(CoreProgramTest, HelpAndVersionNeedNoDisplay)
{
  m_environment.remove(QStringLiteral("DISPLAY"));
  m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  EXPECT_EQ(run({"--help"}).code, 0);
  EXPECT_EQ(run({"--version"}).code, 0);
}

// The settings store puts INFO in place of a level it does not know when it opens the file, so
// the core runs at INFO (an empty level set while running ends the core: see the App tests).
TEST_F(CoreProgramTest, AnUnknownOrEmptyLogLevelRunsTheCoreAtInfo)
{
  for (const QByteArray &level : {QByteArray("level=chatty"), QByteArray("level=")}) {
    SCOPED_TRACE(level.toStdString());
    QProcess &core = start({"client", "--new-instance", "-s", settingsFile(level)});
    auto client = connectToCore(core);
    client->greet(ipcVersionText());
    client->send(QStringLiteral("stop"));
    const Result result = finish(core);
    const QString output = result.out + result.err;
    EXPECT_EQ(result.code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("INFO: core stopped successfully")) << output.toStdString();
    EXPECT_FALSE(output.contains("DEBUG:")) << output.toStdString();
  }
}

TEST_F(CoreProgramTest, TheSettingsFileGivenIsTheOneRead)
{
  QProcess &core = start({"client", "--new-instance", "--settings", settingsFile("level=debug")});
  auto client = connectToCore(core);
  client->greet(ipcVersionText());
  client->send(QStringLiteral("stop"));
  const Result result = finish(core);
  EXPECT_EQ(result.code, 0) << (result.out + result.err).toStdString();
  EXPECT_TRUE((result.out + result.err).contains("DEBUG: core exited, code: 0")) << result.out.toStdString();
}

TEST_F(CoreProgramTest, ACoreThatCannotMakeItsGuardRunsInsteadOfNamingAnotherInstance)
{
  // An IPC namespace of its own that allows no shared-memory segment at all.
  if (QProcess::execute(QStringLiteral("unshare"), {"-i", "true"}) != 0) {
    GTEST_SKIP() << "needs IPC namespaces (root)";
  }
  QProcess &core =
      startProgram(QStringLiteral("unshare"), {"-i", "sh", "-c", "echo 0 > /proc/sys/kernel/shmmni && exec \"$0\" client",
                                               QStringLiteral(TOLVANE_CORE_PATH)});
  EXPECT_TRUE(waitForOutput(core, "cannot tell whether another instance of Tolvane core runs: "));
  stopThroughIpc(core);
}

TEST_F(CoreProgramTest, ASecondInstanceIsRefusedUnlessANewInstanceIsAsked)
{
  QProcess &first = start({"client"});
  connectToCore(first);

  const Result second = run({"client"});
  EXPECT_EQ(second.code, 5);
  EXPECT_TRUE((second.out + second.err).contains("an instance of Tolvane core is already running"));
  EXPECT_EQ(run({"--version"}).code, 0);

  // The new instance runs, but leaves the first one's socket alone: a GUI connecting afterwards
  // still reaches the first, and its stop ends the first only.
  QProcess &newInstance = start({"client", "--new-instance"});
  EXPECT_TRUE(waitForOutput(newInstance, "core ipc server failed to listen on: tolvane-core"));
  stopThroughIpc(first);
  EXPECT_EQ(newInstance.state(), QProcess::Running);
  newInstance.terminate();
  EXPECT_EQ(finish(newInstance).code, 0);
}

TEST_F(CoreProgramTest, InterruptAndTerminateEndTheCoreWithCodeZero)
{
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    QProcess &core = start({"client", "--new-instance"});
    connectToCore(core);
    ASSERT_TRUE(signalProgram(core, signal));
    const Result result = finish(core);
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE((result.out + result.err).contains("core stopped successfully"));
  }
}

TEST_F(CoreProgramTest, TheGuiGreetsAndStopsTheCore)
{
  QProcess &core = start({"client", "--new-instance"});
  auto gui = connectToCore(core);

  gui->send(QStringLiteral("noop"));
  EXPECT_EQ(gui->readLine(), "ok");
  gui->send(QStringLiteral("stop"));
  EXPECT_EQ(gui->readLine(), "error");
  EXPECT_EQ(gui->greet(QStringLiteral("0.0.1+00000000")), "versionMismatch=" + ipcVersionText());
  gui->send(QStringLiteral("stop"));
  EXPECT_EQ(gui->readLine(), "error");
  EXPECT_EQ(core.state(), QProcess::Running);

  const QByteArray greeting = "hello=" + ipcVersionText().toUtf8() + "\n";
  gui->sendRaw(greeting.left(7));
  EXPECT_FALSE(gui->hasLineWithin(300));
  gui->sendRaw(greeting.mid(7));
  EXPECT_EQ(gui->readLine(), "hello=" + ipcVersionText());

  gui->send(QStringLiteral("stop"));
  EXPECT_EQ(nextAnswer(*gui), "ok");
  EXPECT_EQ(nextAnswer(*gui), "bye");
  const Result result = finish(core);
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE((result.out + result.err).contains("core stopped successfully"));
}

} // namespace
