#include "gui/shell/Messages.h"
#include "gui/shell/Logger.h"
#include "gui/workspace/SystemTray.h"

#include "GuiTestSupport.h"
#include "settings/Settings.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <thread>

namespace messages = brimlock::gui::messages;
using messages::Errors;

namespace {

// What a modal box showed, and the answer the test gave it.
struct Seen
{
  QString title;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QStringList buttons;
};

// Answers the next modal box by pressing the button with the text, or Escape when empty.
class BoxAnswerer
{
public:
  explicit BoxAnswerer(QString button) : m_button(std::move(button))
  {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
    m_timer.start();
  }
  const Seen &seen() const { return m_seen; }
  bool answered() const { return m_answered; }

private:
  void answer()
  {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || m_answered) {
      return;
    }
    m_answered = true;
    m_timer.stop();
    m_seen.title = box->windowTitle();
    m_seen.text = box->text();
    m_seen.format = box->textFormat();
    for (QAbstractButton *button : box->buttons()) {
      m_seen.buttons << button->text();
    }
    if (m_button.isEmpty()) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(box, &escape);
      return;
    }
    for (QAbstractButton *button : box->buttons()) {
      if (button->text() == m_button) {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << m_button.toStdString();
    box->reject();
  }

  QString m_button;
  QTimer m_timer;
  Seen m_seen;
  bool m_answered = false;
};

class MessagesTest : public GuiTest
{
protected:
  void TearDown() override
  {
    delete Errors::s_criticalMessage.data();
    Errors::s_ignoredErrors.clear();
    GuiTest::TearDown();
  }
};

TEST_F(MessagesTest, LocationOfAMessage)
{
  EXPECT_EQ(messages::fileLine(QMessageLogContext("src/a.cpp", 12, "f", "default")),
            QStringLiteral("src/a.cpp:12"));
  EXPECT_EQ(messages::fileLine(QMessageLogContext()), QString());
}

TEST_F(MessagesTest, UnattendedRunsAreNotInteractive)
{
  // The tests run on the offscreen platform, as an unattended program would.
  EXPECT_FALSE(messages::isInteractive());
}

TEST_F(MessagesTest, CriticalBoxShowsTheMessageAsTextAndTheLocation)
{
  messages::showErrorDialog(QStringLiteral("client <b>x</b> & co"), QString(), QtCriticalMsg);
  QMessageBox *box = Errors::s_criticalMessage;
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Tolvane fatal error"));
  EXPECT_TRUE(
      box->text().startsWith(QStringLiteral("<p>Sorry, a critical error has occurred.</p>\n<p>Please")));
  // No location: the last line of the block is empty. The message is escaped, never markup.
  EXPECT_TRUE(
      box->text().endsWith(QStringLiteral("<pre>v1.0.1\nclient &lt;b&gt;x&lt;/b&gt; &amp; co\n</pre>")))
      << box->text().toStdString();

  messages::showErrorDialog(QStringLiteral("m"), QStringLiteral("a.cpp:3"), QtCriticalMsg);
  EXPECT_TRUE(Errors::s_criticalMessage->text().endsWith(QStringLiteral("<pre>v1.0.1\nm\na.cpp:3</pre>")));
}

TEST_F(MessagesTest, CriticalBoxesReplaceEachOtherAndIgnoreSilencesOneText)
{
  messages::showErrorDialog(QStringLiteral("first"), QString(), QtCriticalMsg);
  QPointer<QMessageBox> first = Errors::s_criticalMessage;
  messages::showErrorDialog(QStringLiteral("second"), QString(), QtCriticalMsg);
  EXPECT_TRUE(first.isNull());
  QPointer<QMessageBox> second = Errors::s_criticalMessage;
  ASSERT_FALSE(second.isNull());

  // Ok leaves the text free to raise a box again.
  second->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(Errors::s_ignoredErrors.isEmpty());
  messages::showErrorDialog(QStringLiteral("second"), QString(), QtCriticalMsg);
  EXPECT_NE(Errors::s_criticalMessage, second);

  Errors::s_criticalMessage->button(QMessageBox::Ignore)->click();
  EXPECT_EQ(Errors::s_ignoredErrors, QStringList{QStringLiteral("second")});
  QPointer<QMessageBox> ignored = Errors::s_criticalMessage;
  messages::showErrorDialog(QStringLiteral("second"), QString(), QtCriticalMsg);
  EXPECT_EQ(Errors::s_criticalMessage, ignored);
  EXPECT_FALSE(ignored->isVisible());

  messages::showErrorDialog(QStringLiteral("first"), QString(), QtCriticalMsg);
  EXPECT_NE(Errors::s_criticalMessage, ignored);
  EXPECT_TRUE(Errors::s_criticalMessage->isVisible());
}

// A critical message raised on another thread opens its box on the main thread, with the
// message as text and its location, once the main thread's events run.
TEST_F(MessagesTest, CriticalMessageOfAnotherThreadOpensItsBoxOnTheMainThread)
{
  // The log reads its settings on the thread that first asks for it.
  brimlock::gui::Logger::instance();
  std::thread raiser([] {
    messages::messageHandler(QtCriticalMsg, QMessageLogContext("src/w.cpp", 7, "f", "default"),
                             QStringLiteral("worker <i>w</i> failed"));
  });
  raiser.join();
  EXPECT_TRUE(Errors::s_criticalMessage.isNull());
  ASSERT_TRUE(waitFor([] { return !Errors::s_criticalMessage.isNull(); }, 10000));
  EXPECT_EQ(Errors::s_criticalMessage->thread(), QCoreApplication::instance()->thread());
  EXPECT_TRUE(Errors::s_criticalMessage->text().endsWith(
      QStringLiteral("<pre>v1.0.1\nworker &lt;i&gt;w&lt;/i&gt; failed\nsrc/w.cpp:7</pre>")))
      << Errors::s_criticalMessage->text().toStdString();
}

TEST_F(MessagesTest, NewClientPrompt)
{
  struct Case
  {
    bool tls;
    bool checkPeers;
    const char *press; // empty: Escape
    bool expected;
    bool question;
  };
  const Case cases[] = {
      {true, true, "OK", true, false},         {false, true, "Add client", true, true},
      {true, false, "Add client", true, true}, {false, false, "Ignore", false, true},
      {false, false, "", false, true},
  };
  const QString name = QStringLiteral("<img src=x>laptop");
  const LogCapture log;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.press) + (c.tls ? " tls" : "") + (c.checkPeers ? " check" : ""));
    Settings::setValue(Settings::Security::TlsEnabled, c.tls);
    Settings::setValue(Settings::Security::CheckPeers, c.checkPeers);
    BoxAnswerer answerer{QString::fromUtf8(c.press)};
    EXPECT_EQ(messages::showNewClientPrompt(nullptr, name), c.expected);
    ASSERT_TRUE(answerer.answered());
    EXPECT_EQ(answerer.seen().format, Qt::PlainText);
    if (c.question) {
      EXPECT_EQ(answerer.seen().text, QStringLiteral("A new client called '%1' wants to connect").arg(name));
      EXPECT_EQ(answerer.seen().buttons.size(), 2);
    } else {
      EXPECT_EQ(answerer.seen().title, QStringLiteral("Tolvane - New Client"));
      EXPECT_TRUE(answerer.seen().text.startsWith(
          QStringLiteral("A new client called '%1' has been accepted.").arg(name)));
    }
  }
  // Every text was filled where it has a place for the name, and only there.
  EXPECT_EQ(log.count(QStringLiteral("Argument missing")), 0) << log.lines().join('\n').toStdString();
}

TEST_F(MessagesTest, UpdateCheckQuestion)
{
  Settings::setValue(Settings::Gui::UpdateCheckUrl, QStringLiteral("http://127.0.0.1/v?a=1&b=<2>"));
  {
    BoxAnswerer answerer{QStringLiteral("Check for updates")};
    EXPECT_TRUE(messages::showUpdateCheckOption(nullptr));
    EXPECT_TRUE(
        answerer.seen().text.contains(QStringLiteral("<pre>http://127.0.0.1/v?a=1&amp;b=&lt;2&gt;</pre>")));
    EXPECT_TRUE(answerer.seen().text.contains(QStringLiteral("when Tolvane starts?")));
  }
  for (const char *press : {"No thanks", ""}) {
    BoxAnswerer answerer{QString::fromUtf8(press)};
    EXPECT_FALSE(messages::showUpdateCheckOption(nullptr)) << press;
  }
}

TEST_F(MessagesTest, BackgroundServiceOffline)
{
  struct Case
  {
    const char *press;
    bool retry;
    int processMode; // -1: unchanged
  };
  const Case cases[] = {{"Retry", true, -1}, {"Ignore", false, -1}, {"", false, -1}, {"Disable", false, 1}};
  const LogCapture log;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.press);
    Settings::setValue(Settings::Core::ProcessMode, 0);
    BoxAnswerer answerer{QString::fromUtf8(c.press)};
    EXPECT_EQ(messages::showDaemonOffline(nullptr), c.retry);
    EXPECT_EQ(answerer.seen().title, QStringLiteral("Background service offline"));
    EXPECT_EQ(answerer.seen().buttons, (QStringList{"Retry", "Ignore", "Disable"}));
    EXPECT_EQ(Settings::value(Settings::Core::ProcessMode).toInt(), c.processMode < 0 ? 0 : c.processMode);
  }
  EXPECT_EQ(log.count(QStringLiteral("Argument missing")), 0) << log.lines().join('\n').toStdString();
}

TEST_F(MessagesTest, FirstConnectedHintFollowsModeAndBackgroundRunning)
{
  const QString server = QStringLiteral("<p>Try moving your mouse");
  const QString client = QStringLiteral("<p>Try controlling this computer remotely.</p>");
  const QString keepOpen =
      QStringLiteral("you'll need to keep this window open or minimized to keep Tolvane running.");
  const QString mayClose = QStringLiteral("<p>You can now close this window and Tolvane will continue");
  struct Case
  {
    bool tray;
    int coreMode;
    int processMode;
    bool closeToTray;
    QString modeText;
    QString runText; // empty: neither sentence about running in the background
  };
  const Case cases[] = {
      {true, 1, 0, false, client, mayClose},
      {true, 2, 1, false, server, keepOpen},
      {true, 2, 1, true, server, mayClose},
      {true, 0, 1, false, client, keepOpen},
      // Without a tray closing the window ends the program, whatever the settings say.
      {false, 2, 1, true, server, QString()},
      {false, 1, 0, false, client, QString()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tray * 1000 + c.coreMode * 100 + c.processMode * 10 + c.closeToTray);
    brimlock::gui::setSystemTrayAvailableForTesting(c.tray);
    Settings::setValue(Settings::Core::ProcessMode, c.processMode);
    Settings::setValue(Settings::Gui::CloseToTray, c.closeToTray);
    BoxAnswerer answerer{QStringLiteral("OK")};
    messages::showFirstConnectedMessage(nullptr, static_cast<Settings::CoreMode>(c.coreMode));
    EXPECT_EQ(answerer.seen().title, QStringLiteral("Tolvane Connected"));
    const QString &text = answerer.seen().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("<p>Tolvane is now connected!</p>") + c.modeText));
    if (c.runText.isEmpty()) {
      EXPECT_FALSE(text.contains(keepOpen)) << text.toStdString();
      EXPECT_FALSE(text.contains(mayClose)) << text.toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("background"))) << text.toStdString();
    } else {
      EXPECT_TRUE(text.contains(c.runText));
    }
  }
  brimlock::gui::setSystemTrayAvailableForTesting(std::nullopt);
}

} // namespace
