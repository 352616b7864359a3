#include "GuiTestSupport.h"
#include "PageScript.h"

#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// Stands in for the program's bridge: the page's one object "workspace" with the state map, its
// change signal and the command method, recording every command it receives.
class StubBridge : public QObject
{
  Q_OBJECT
  Q_PROPERTY(QVariantMap state READ state NOTIFY stateChanged)

public:
  QVariantMap state() const { return m_state; }
  void publish(const QVariantMap &changes)
  {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      m_state.insert(it.key(), it.value());
    }
    emit stateChanged();
  }
  Q_INVOKABLE QString command(const QString &action, const QVariantMap &args)
  {
    m_commands.append(action);
    m_lastArgs = args;
    if (action == QLatin1String("start")) {
      publish({{"process", "Started"}});
    }
    return {};
  }

  QStringList m_commands;
  QVariantMap m_lastArgs;

signals:
  void stateChanged();

private:
  QVariantMap m_state{{"route", "workspace"},      {"language", "en"},       {"systemLocale", "en_US"},
                      {"version", "1.0.1"},        {"name", "desk"},         {"mode", "server"},
                      {"process", "Stopped"},      {"canStart", true},       {"permission", true},
                      {"ip", "192.168.7.20"},      {"ipAvailable", true},    {"tlsEnabled", true},
                      {"clients", QVariantList{}}, {"logs", QVariantList{}}, {"gridWidth", 5}};
};

class ConsolePage : public QWebEnginePage
{
public:
  using QWebEnginePage::QWebEnginePage;
  QStringList m_messages;

protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                const QString &) override
  {
    m_messages.append(message);
  }
};

class WorkspacePageEngineTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // Chromium's sandbox refuses to run as root, which the tests do.
    if (geteuid() == 0) {
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ensureApplication();
  }

  void SetUp() override
  {
#if defined(__SANITIZE_ADDRESS__)
    // Qt's web engine library trips AddressSanitizer by itself (a new and delete size mismatch
    // inside it when a page is destroyed); the page's tests run without it.
    GTEST_SKIP() << "the web engine is not run under AddressSanitizer";
#endif
    m_view = std::make_unique<QWebEngineView>();
    m_profile = new QWebEngineProfile(m_view.get());
    m_page = new ConsolePage(m_profile, m_view.get());
    m_view->setPage(m_page);
    auto *channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("workspace"), &m_bridge);
    m_page->setWebChannel(channel, 0);
    m_view->resize(1200, 900);
    m_view->show();
    m_view->load(QUrl(QStringLiteral("qrc:/workspace/index.html")));
  }

  void TearDown() override
  {
    m_view.reset();
  }

  bool showsText(const QString &text)
  {
    return pageShows(m_page, text);
  }
  void click(const QString &label)
  {
    EXPECT_TRUE(clickButton(m_page, label)) << label.toStdString();
  }
  void screenshot(const QString &name)
  {
    EXPECT_TRUE(saveScreenshot(*m_view, QStringLiteral("engine-") + name));
  }

  StubBridge m_bridge;
  std::unique_ptr<QWebEngineView> m_view;
  QWebEngineProfile *m_profile = nullptr;
  ConsolePage *m_page = nullptr;
};

// The built page runs in the web engine of the Qt it ships with: from the resources, under its
// content security policy, over a real web channel, and a click reaches the bridge.
TEST_F(WorkspacePageEngineTest, PageFollowsTheStateAndSendsCommands)
{
  // The status reads "Not running" once the first state came over the channel.
  ASSERT_TRUE(showsText(QStringLiteral("Not running")));
  click(QStringLiteral("Start sharing"));
  ASSERT_TRUE(waitFor([&] { return m_bridge.m_commands.contains(QStringLiteral("start")); }));
  EXPECT_TRUE(showsText(QStringLiteral("Waiting for computers")));
  screenshot(QStringLiteral("workspace"));

  m_bridge.publish({{"language", "zh_TW"}});
  EXPECT_TRUE(showsText(QStringLiteral("工作區")));
  for (const QString &message : m_page->m_messages) {
    EXPECT_FALSE(message.contains(QStringLiteral("Refused"))) << message.toStdString();
  }
}

TEST_F(WorkspacePageEngineTest, EditorAndAudioPanel)
{
  const QVariantMap desk{{"name", "desk"},
                         {"local", true},
                         {"index", 7},
                         {"aliases", QVariantList{}},
                         {"modifiers", QVariantList{0, 1, 2, 3, 4, 5, 6}},
                         {"corners", QVariantList{false, false, false, false}},
                         {"cornerSize", 0},
                         {"fixes", QVariantList{false, false, false, false}}};
  QVariantMap laptop = desk;
  laptop.insert("name", "laptop");
  laptop.insert("local", false);
  laptop.insert("index", 8);
  ASSERT_TRUE(showsText(QStringLiteral("Not running")));
  m_bridge.publish({{"route", "server"},
                    {"configuration", QVariantMap{{"columns", 5},
                                                  {"rows", 3},
                                                  {"computers", QVariantList{desk, laptop}},
                                                  {"hotkeys", QVariantList{}},
                                                  {"fields", QVariantList{}}}}});
  ASSERT_TRUE(showsText(QStringLiteral("Server configuration")));
  screenshot(QStringLiteral("layout-editor"));

  m_bridge.publish(
      {{"route", "audio"},
       {"audio",
        QVariantMap{{"inputs", QVariantList{QVariantMap{{"id", "m1"}, {"name", "Built-in"}}}},
                    {"sourceId", "m1"},
                    {"mode", "headphones"},
                    {"capabilities", QVariantMap{{"transportReady", true}, {"monitoring", true}}}}}});
  ASSERT_TRUE(showsText(QStringLiteral("Microphone input")));
  ASSERT_TRUE(waitFor([&] { return m_bridge.m_commands.contains(QStringLiteral("audioRefresh")); }));
  screenshot(QStringLiteral("audio-panel"));
}

} // namespace

#include "WorkspacePageEngineTest.moc"
