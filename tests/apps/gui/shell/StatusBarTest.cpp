#include "gui/shell/StatusBar.h"

#include "GuiTestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using brimlock::core::ConnectionState;
using brimlock::core::ProcessState;

namespace {

class StatusBarTest : public GuiTest
{
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    m_owner = std::make_unique<StatusBar>(nullptr);
  }
  void TearDown() override
  {
    m_owner.reset();
    GuiTest::TearDown();
  }

  StatusBar &bar() { return *m_owner; }

  std::unique_ptr<StatusBar> m_owner;
};

TEST_F(StatusBarTest, ANewBarSaysTheCoreIsNotRunning)
{
  EXPECT_EQ(bar().statusText(), "Tolvane is not running");
  EXPECT_FALSE(bar().securityIconVisible());
  EXPECT_FALSE(bar().isUpdateVisible());
  EXPECT_FALSE(bar().isCountingDown());
}

TEST_F(StatusBarTest, StatusTable)
{
  struct Case
  {
    ProcessState process;
    ConnectionState connection;
    bool server;
    const char *text; // empty: the text before stays
    bool securityIcon;
  };
  const Case cases[] = {
      {ProcessState::Starting, ConnectionState::Connecting, false, "Tolvane is starting...", false},
      {ProcessState::Started, ConnectionState::Disconnected, false, "Tolvane is disconnected", false},
      {ProcessState::Started, ConnectionState::Connected, false,
       "Tolvane is connected as client of server.local", true},
      {ProcessState::Started, ConnectionState::Listening, true, "Tolvane is waiting for clients", true},
      {ProcessState::Started, ConnectionState::Connected, true, "", true},
      {ProcessState::Started, ConnectionState::Listening, false, "", false},
      {ProcessState::Stopping, ConnectionState::Connected, true, "Tolvane is stopping...", false},
      {ProcessState::Stopped, ConnectionState::Disconnected, true, "Tolvane is not running", false},
      {ProcessState::RetryPending, ConnectionState::Disconnected, false, "Tolvane will retry in a moment...",
       false},
  };
  for (const Case &c : cases) {
    bar().setServerClients({"before"});
    const QString before = bar().statusText();
    bar().setStatus(c.connection, c.process, c.server, QStringLiteral("server.local"));
    EXPECT_EQ(bar().statusText(), *c.text ? QString::fromUtf8(c.text) : before) << c.text;
    EXPECT_EQ(bar().securityIconVisible(), c.securityIcon) << c.text;
    EXPECT_FALSE(bar().isCountingDown());
  }
}

TEST_F(StatusBarTest, CountdownWhileAClientWaitsToRetry)
{
  Settings::setValue(Settings::Client::DynamicConnectionRetry, true);
  bar().setConnectionInterval(5);
  bar().setStatus(ConnectionState::Connecting, ProcessState::Started, false, QStringLiteral("server.local"));
  EXPECT_TRUE(bar().isCountingDown());
  QStringList texts{bar().statusText()};
  ASSERT_TRUE(waitFor(
      [&] {
        if (texts.constLast() != bar().statusText()) {
          texts.append(bar().statusText());
        }
        return texts.size() == 5;
      },
      10000));
  EXPECT_EQ(texts,
            (QStringList{"Tolvane is waiting 5 seconds before the next retry",
                         "Tolvane is waiting 4 seconds before the next retry",
                         "Tolvane is waiting 3 seconds before the next retry",
                         "Tolvane is waiting 2 seconds before the next retry", "Tolvane is connecting..."}));
  bar().setStatus(ConnectionState::Connected, ProcessState::Started, false, QStringLiteral("server.local"));
  EXPECT_FALSE(bar().isCountingDown());

  Settings::setValue(Settings::Client::DynamicConnectionRetry, false);
  bar().setConnectionInterval(5);
  bar().setStatus(ConnectionState::Connecting, ProcessState::Started, false, QStringLiteral("server.local"));
  EXPECT_EQ(bar().statusText(), "Tolvane is connecting...");
  EXPECT_FALSE(bar().isCountingDown());
}

TEST_F(StatusBarTest, ClientsAreListedAsPlainText)
{
  bar().setServerClients({"laptop"});
  EXPECT_EQ(bar().statusText(), "Tolvane is connected, with 1 client(s): laptop");
  EXPECT_EQ(bar().statusToolTip(), "");

  // A name from the network is never markup.
  bar().setServerClients({"<b>a</b>", "b", "c"});
  EXPECT_EQ(bar().statusText(), "Tolvane is connected, with 3 client(s): <b>a</b>, b, c");
  EXPECT_EQ(bar().statusToolTip(), "Clients:\n <b>a</b>\nb\nc");
  for (QLabel *label : bar().findChildren<QLabel *>()) {
    if (label->text() == bar().statusText()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
  }

  bar().setServerClients({});
  EXPECT_EQ(bar().statusText(), "Tolvane is waiting for clients");
  EXPECT_EQ(bar().statusToolTip(), "");
}

TEST_F(StatusBarTest, SecurityAndUpdate)
{
  bar().setSecurityIcon(true);
  bar().setSecurityLevel(QStringLiteral("TLSv1.3"));
  EXPECT_EQ(bar().securityToolTip(), "TLSv1.3 Encryption Enabled");
  bar().setSecurityIcon(false);
  EXPECT_EQ(bar().securityToolTip(), "Encryption Disabled");
  bar().setSecurityIcon(true);
  EXPECT_EQ(bar().securityToolTip(), "TLSv1.3 Encryption Enabled");

  bar().updateFound(QStringLiteral("1.2.0"));
  EXPECT_TRUE(bar().isUpdateVisible());
}

} // namespace
