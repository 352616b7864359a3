// A window whose core ends without being asked to: a crash is started again after the retry
// delay, at most three times a minute, and the page says so; an exit with an error is not started
// again, and the page shows the error lines the core logged, in each of the page's languages.
// Text from a peer in the core's log lines reaches the log view and the page in its own order.
#include "gui/shell/LogDock.h"
#include "gui/shell/MainWindow.h"

#include "MainWindowFixture.h"
#include "support/WireClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <signal.h>

using brimlock::core::ConnectionState;
using brimlock::core::ProcessState;
using brimlock::gui::CoreProcess;

namespace {

using CoreExitTest = MainWindowFixture;

constexpr const char *kCrashRestarted =
    "The core program stopped unexpectedly (signal 9), so it is started again.";
constexpr const char *kCrashLimit =
    "The core program stopped unexpectedly (signal 9) too often within a minute, so it "
    "is not started again. Start sharing to try again.";

TEST_F(CoreExitTest, ACrashedCoreIsStartedAgainAfterTheRetryDelayAtMostThreeTimesAMinute)
{
  ASSERT_NO_FATAL_FAILURE(setUpDeskWithLaptop());
  MainWindow &w = window();
  w.open();
  ASSERT_TRUE(startSharingOnThePage());

  for (int crash = 1; crash <= CoreProcess::kCrashRestartLimit; ++crash) {
    SCOPED_TRACE(crash);
    const qint64 pid = w.coreProcess().processId();
    ASSERT_GT(pid, 0);
    QElapsedTimer sinceKill;
    sinceKill.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(waitForProcess(ProcessState::RetryPending));
    EXPECT_EQ(w.coreProcess().exitReport().kind, CoreProcess::ExitReport::Kind::Crash);
    EXPECT_EQ(w.coreProcess().exitReport().code, SIGKILL);
    ASSERT_TRUE(waitFor([&] {
      return w.coreProcess().processState() == ProcessState::Starting ||
             w.coreProcess().processState() == ProcessState::Started;
    }));
    // The timer runs from the core's end, which comes after the kill.
    EXPECT_GE(sinceKill.elapsed(), CoreProcess::kRetryDelayMs);
    ASSERT_TRUE(waitForConnection(ConnectionState::Listening));
    EXPECT_NE(w.coreProcess().processId(), pid);
    // The restarted core keeps the report, and the page tells what happened.
    EXPECT_TRUE(pageShows(page(), QString::fromLatin1(kCrashRestarted)));
  }
  EXPECT_EQ(m_log.count("desktop process crashed (signal 9), restarting in 1000 ms"),
            CoreProcess::kCrashRestartLimit);

  // One crash too many within the minute: the core stays stopped and the page says why.
  ASSERT_EQ(::kill(static_cast<pid_t>(w.coreProcess().processId()), SIGKILL), 0);
  ASSERT_TRUE(waitForProcess(ProcessState::Stopped));
  EXPECT_EQ(w.coreProcess().exitReport().kind, CoreProcess::ExitReport::Kind::CrashLimit);
  EXPECT_TRUE(pageShows(page(), QString::fromLatin1(kCrashLimit)));
  EXPECT_TRUE(pageShows(page(), QStringLiteral("Not running")));
  pumpFor(CoreProcess::kRetryDelayMs + 500);
  EXPECT_EQ(w.coreProcess().processState(), ProcessState::Stopped);

  // The user's own start begins with nothing to report.
  ASSERT_TRUE(startSharingOnThePage());
  EXPECT_EQ(w.coreProcess().exitReport().kind, CoreProcess::ExitReport::Kind::None);
  EXPECT_TRUE(waitFor([&] { return !pageText(page()).contains(QStringLiteral("stopped unexpectedly")); }));
}

// A core that refuses its configuration ends with an error: it is not started again, and the
// page shows the lines it logged with a heading in the page's language.
TEST_F(CoreExitTest, ACoreThatEndsWithAnErrorStaysStoppedAndThePageShowsWhy)
{
  setMode(Settings::CoreMode::Server);
  Settings::setValue(Settings::Security::TlsEnabled, false);
  const QString config = path("refused.conf");
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("section: links\n\tdesk:\n\t\tright = nowhere\nend\n");
  file.close();
  Settings::setValue(Settings::Server::ExternalConfig, true);
  Settings::setValue(Settings::Server::ExternalConfigFile, config);
  MainWindow &w = window();
  w.open();
  ASSERT_TRUE(clickButton(page(), QStringLiteral("Start sharing")));

  ASSERT_TRUE(
      waitFor([&] { return w.coreProcess().exitReport().kind == CoreProcess::ExitReport::Kind::Error; }));
  EXPECT_EQ(w.coreProcess().processState(), ProcessState::Stopped);
  const CoreProcess::ExitReport report = w.coreProcess().exitReport();
  EXPECT_NE(report.code, 0);
  ASSERT_FALSE(report.errorLines.isEmpty());
  const QString reason = report.errorLines.filter(QStringLiteral("unknown computer name")).value(0);
  ASSERT_FALSE(reason.isEmpty()) << report.errorLines.join('\n').toStdString();
  EXPECT_FALSE(reason.contains(QStringLiteral("ERROR:")));

  const QString code = QString::number(report.code);
  const struct
  {
    const char *language;
    QString heading;
  } languages[] = {
      {"", QStringLiteral("Sharing stopped: the core program ended with an error (exit code %1).").arg(code)},
      {"zh_CN", QStringLiteral("共享已停止：核心程序因错误而结束（退出代码 %1）。").arg(code)},
      {"zh_TW", QStringLiteral("共享已停止：核心程式因錯誤而結束（結束代碼 %1）。").arg(code)},
  };
  for (const auto &language : languages) {
    SCOPED_TRACE(language.language);
    Settings::setValue(Settings::Core::Language, QString::fromLatin1(language.language));
    EXPECT_TRUE(pageShows(page(), language.heading));
    EXPECT_TRUE(pageShows(page(), reason));
  }
  EXPECT_TRUE(saveScreenshot(w, QStringLiteral("gui-core-error-exit")));
  pumpFor(CoreProcess::kRetryDelayMs + 500);
  EXPECT_EQ(w.coreProcess().processState(), ProcessState::Stopped);
  EXPECT_EQ(m_log.count("starting server process (desktop mode)"), 1);
}

// A client that names itself with a right-to-left override is refused; the server's log line
// that names it reads in order in the log view and on the page, the override shown escaped.
TEST_F(CoreExitTest, AClientNameWithADirectionOverrideLeavesItsLogLineInOrder)
{
  ASSERT_NO_FATAL_FAILURE(setUpDeskWithLaptop());
  MainWindow &w = window();
  w.open();
  ASSERT_TRUE(startSharingOnThePage());

  WireClient peer(m_port);
  std::string hello;
  ASSERT_TRUE(waitFor([&] { return peer.tryReadPacket(hello); }));
  peer.sendPacket(wire::helloReply("Quillet", 1, 8, "lap\xe2\x80\xaetop"));
  const QString line = QStringLiteral("client name \"lap\\xe2\\x80\\xaetop\" is not a valid computer name");
  ASSERT_TRUE(waitFor([&] { return !w.logLines().filter(line).isEmpty(); }))
      << w.logLines().join('\n').toStdString();

  const QChar override(0x202e);
  for (const QString &logged : w.logLines()) {
    EXPECT_FALSE(logged.contains(override)) << logged.toStdString();
  }
  const QString shown = w.findChild<LogDock *>()->findChild<QPlainTextEdit *>()->toPlainText();
  EXPECT_TRUE(shown.contains(line));
  EXPECT_FALSE(shown.contains(override));

  // A line that still carries one (from a core of another build) loses it in the log view.
  w.handleLogLine(QStringLiteral("[t] WARNING: client \"x%1y\" is dead").arg(override));
  EXPECT_TRUE(w.findChild<LogDock *>()->findChild<QPlainTextEdit *>()->toPlainText().contains(
      QStringLiteral("client \"xy\" is dead")));

  ASSERT_TRUE(clickButton(page(), QStringLiteral("Show logs")));
  EXPECT_TRUE(pageShows(page(), line));
}

} // namespace
