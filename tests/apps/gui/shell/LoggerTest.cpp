#include "gui/shell/Logger.h"

#include "GuiTestSupport.h"
#include "settings/Settings.h"

#include <QRegularExpression>

#include <memory>

using brimlock::gui::Logger;

namespace {

// The logger lives for the whole program and listens to the settings object of its first use:
// the suite keeps one settings object for all its tests.
class LoggerTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    ensureApplication();
    s_settings = std::make_unique<TemporarySettings>();
    s_settings->setUp("tolvane_gui_tests");
    Settings::setValue(Settings::Log::GuiDebug, false);
    Logger::instance();
  }
  static void TearDownTestSuite()
  {
    s_settings->tearDown();
    s_settings.reset();
  }
  void TearDown() override { Settings::setValue(Settings::Log::GuiDebug, false); }

  struct Output
  {
    QByteArray out;
    QByteArray err;
    QStringList lines;
  };

  static Output log(QtMsgType type, const QString &message, const QString &location = {})
  {
    Output output;
    const auto connection = QObject::connect(&Logger::instance(), &Logger::newLine,
                                             [&](const QString &line) { output.lines << line; });
    {
      CapturedStream out(stdout);
      CapturedStream err(stderr);
      Logger::instance().handleMessage(type, location, message);
      output.out = out.text();
      output.err = err.text();
    }
    QObject::disconnect(connection);
    return output;
  }

  static std::unique_ptr<TemporarySettings> s_settings;
};

std::unique_ptr<TemporarySettings> LoggerTest::s_settings;

const QRegularExpression
    kLine(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] ([A-Z]+): (.*)$)"));

TEST_F(LoggerTest, LevelWordAndStreamPerLevel)
{
  struct Case
  {
    QtMsgType type;
    const char *word;
    bool toStdout;
  };
  const Case cases[] = {
      {QtDebugMsg, "DEBUG", true},        {QtInfoMsg, "INFO", true},    {QtWarningMsg, "WARNING", false},
      {QtCriticalMsg, "CRITICAL", false}, {QtFatalMsg, "FATAL", false},
  };
  Settings::setValue(Settings::Log::GuiDebug, true);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    const Output output = log(c.type, QStringLiteral("the message"));
    const QByteArray &written = c.toStdout ? output.out : output.err;
    EXPECT_TRUE((c.toStdout ? output.err : output.out).isEmpty());
    ASSERT_EQ(output.lines.size(), 1);
    EXPECT_EQ(written, output.lines.first().toUtf8() + "\n");
    const auto match = kLine.match(output.lines.first());
    ASSERT_TRUE(match.hasMatch()) << output.lines.first().toStdString();
    EXPECT_EQ(match.captured(1), QLatin1String(c.word));
    EXPECT_EQ(match.captured(2), QStringLiteral("the message"));
  }
}

TEST_F(LoggerTest, LocationGoesOnASecondLineAfterATab)
{
  const Output output = log(QtWarningMsg, QStringLiteral("disk full"), QStringLiteral("src/File.cpp:42"));
  ASSERT_EQ(output.lines.size(), 1);
  const QStringList parts = output.lines.first().split('\n');
  ASSERT_EQ(parts.size(), 2);
  EXPECT_TRUE(kLine.match(parts[0]).hasMatch());
  EXPECT_TRUE(parts[0].endsWith(QStringLiteral("WARNING: disk full")));
  EXPECT_EQ(parts[1], QStringLiteral("\tsrc/File.cpp:42"));
  EXPECT_EQ(output.err, output.lines.first().toUtf8() + "\n");
}

TEST_F(LoggerTest, DebugFollowsTheSettingAtRunTime)
{
  Output output = log(QtDebugMsg, QStringLiteral("hidden"));
  EXPECT_TRUE(output.out.isEmpty());
  EXPECT_TRUE(output.err.isEmpty());
  EXPECT_TRUE(output.lines.isEmpty());

  Settings::setValue(Settings::Log::GuiDebug, true);
  output = log(QtDebugMsg, QStringLiteral("shown"));
  ASSERT_EQ(output.lines.size(), 1);
  EXPECT_TRUE(output.lines.first().endsWith(QStringLiteral("DEBUG: shown")));

  Settings::setValue(Settings::Log::GuiDebug, false);
  EXPECT_TRUE(log(QtDebugMsg, QStringLiteral("hidden again")).lines.isEmpty());
}

TEST_F(LoggerTest, KnownHarmlessMessagesAreDebugOnlyWhenTheTextMatchesExactly)
{
  struct Case
  {
    const char *message;
    bool demoted;
  };
  const Case cases[] = {
      {"No functional TLS backend was found", true},
      {"No TLS backend is available", true},
      {"QSslSocket::connectToHostEncrypted: TLS initialization failed", true},
      {"Retrying to obtain clipboard.", true},
      {"Unable to obtain clipboard.", true},
      {"Unable to obtain clipboard. ", false},
      {"unable to obtain clipboard.", false},
      {"Unable to obtain clipboard", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    const QString message = QString::fromUtf8(c.message);
    Settings::setValue(Settings::Log::GuiDebug, false);
    const Output quiet = log(QtWarningMsg, message);
    EXPECT_EQ(quiet.lines.isEmpty(), c.demoted);

    Settings::setValue(Settings::Log::GuiDebug, true);
    const Output loud = log(QtWarningMsg, message);
    ASSERT_EQ(loud.lines.size(), 1);
    EXPECT_EQ(loud.lines.first().contains(QStringLiteral("] DEBUG: ")), c.demoted);
    EXPECT_EQ(!loud.out.isEmpty(), c.demoted);
    EXPECT_EQ(!loud.err.isEmpty(), !c.demoted);
  }
}

} // namespace
