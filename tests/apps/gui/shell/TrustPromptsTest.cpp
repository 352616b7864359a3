// The questions about peers on a plain window, without the page: which reports ask, what the
// answers write, and what this run remembers of them.
#include "gui/shell/TrustPrompts.h"
#include "gui/control/CoreProcess.h"
#include "gui/dialogs/FingerprintDialog.h"
#include "gui/layout/ServerConfig.h"
#include "gui/shell/LocalCertificate.h"

#include "GuiTestSupport.h"
#include "ModalAnswers.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using brimlock::core::ConnectionRefusal;
using brimlock::gui::CoreProcess;
using brimlock::gui::LocalCertificate;
using brimlock::gui::TrustPrompts;

namespace {

// Answers a message box with its accepting button, any other dialog with accept.
void accept(QDialog *dialog)
{
  if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
    for (QAbstractButton *button : box->buttons()) {
      if (box->buttonRole(button) == QMessageBox::AcceptRole) {
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return;
      }
    }
  }
  QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
}

// A report as the core sends it: the digest of the text, upper-case bytes between colons.
QString report(const char *peer)
{
  return QString::fromLatin1(QCryptographicHash::hash(peer, QCryptographicHash::Sha256).toHex(':').toUpper());
}

// The prompts on a window of their own, with the layout holding this computer "desk" and a core
// controller that never starts a core (its program does not exist). The window's side is
// recorded: how often it was brought forward and which clients the user chose to add.
class TrustPromptsTest : public GuiTest
{
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    m_window = std::make_unique<QWidget>();
    m_modals = std::make_unique<ModalAnswers>();
    m_layout = std::make_unique<ServerConfig>(5, 3);
    int index = -1;
    ASSERT_TRUE(m_layout->fixNoServer(QStringLiteral("desk"), index));
    m_core = std::make_unique<CoreProcess>(*m_layout, m_settings.path("no-core"));
    m_certificate = std::make_unique<LocalCertificate>(*m_window);
    m_prompts = std::make_unique<TrustPrompts>(TrustPrompts::Window{*m_window, [this] { ++m_broughtForward; },
                                                                    [this] { return m_proposing; },
                                                                    [this](const QString &name) {
                                                                      m_added.append(name);
                                                                      // As the page does: its layout editor
                                                                      // now proposes the client.
                                                                      m_proposing = true;
                                                                    }},
                                               *m_core, *m_layout, *m_certificate);
  }

  void TearDown() override
  {
    m_prompts.reset();
    m_certificate.reset();
    m_core.reset();
    m_layout.reset();
    m_modals.reset();
    m_window.reset();
    GuiTest::TearDown();
  }

  void setMode(Settings::CoreMode mode) { m_core->setMode(mode); }

  LogCapture m_log;
  std::unique_ptr<QWidget> m_window;
  std::unique_ptr<ModalAnswers> m_modals;
  std::unique_ptr<ServerConfig> m_layout;
  std::unique_ptr<CoreProcess> m_core;
  std::unique_ptr<LocalCertificate> m_certificate;
  std::unique_ptr<TrustPrompts> m_prompts;
  int m_broughtForward = 0;
  bool m_proposing = false;
  QStringList m_added;
};

TEST_F(TrustPromptsTest, FingerprintReportsThatAreNotSha256AskNothing)
{
  setMode(Settings::CoreMode::Server);
  const QString reports[] = {
      QString(64, QLatin1Char('g')),
      QString(62, QLatin1Char('a')),
      QString(66, QLatin1Char('a')),
      QStringLiteral("ab:cd"),
      QString(),
      QString(64, QLatin1Char('a')).replace(10, 1, QLatin1Char('\n')),
  };
  for (const QString &report : reports) {
    m_prompts->peerFingerprint(report);
  }
  pumpFor(100);
  EXPECT_TRUE(m_modals->seen().isEmpty());
  EXPECT_EQ(m_log.count("ignoring a peer fingerprint that is not a SHA-256 digest"), 6);
  EXPECT_FALSE(QFile::exists(Settings::tlsTrustedClientsDb()));
}

// A server trusts the client it was asked about in its own file, readable by its owner only; the
// same client, reported again with or without its colons, asks nothing.
TEST_F(TrustPromptsTest, AnAcceptedClientFingerprintIsTrustedInTheClientsFile)
{
  setMode(Settings::CoreMode::Server);
  QStringList titles;
  m_modals->setAnswer([&](QDialog *dialog) {
    if (qobject_cast<FingerprintDialog *>(dialog) != nullptr) {
      titles.append(dialog->windowTitle());
    }
    accept(dialog);
  });
  m_prompts->peerFingerprint(report("laptop"));

  EXPECT_EQ(titles, QStringList{"New client connecting"});
  QFile trusted(Settings::tlsTrustedClientsDb());
  ASSERT_TRUE(trusted.open(QIODevice::ReadOnly));
  EXPECT_EQ(trusted.readAll(),
            "v2:sha256:" + QCryptographicHash::hash("laptop", QCryptographicHash::Sha256).toHex() + "\n");
  EXPECT_EQ(QFileInfo(trusted).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  EXPECT_FALSE(QFile::exists(Settings::tlsTrustedServersDb()));

  m_prompts->peerFingerprint(report("laptop").remove(QLatin1Char(':')).toLower());
  EXPECT_EQ(titles.size(), 1);
  EXPECT_EQ(m_log.count("fingerprint is trusted"), 1);
}

// The question names the peer: a server by the address its core reported for the client, a
// client by the server address it connects to. Addresses are shown as text.
TEST_F(TrustPromptsTest, TheQuestionNamesThePeerByItsAddress)
{
  struct Case
  {
    Settings::CoreMode mode;
    QString reported;
    QString footer;
  };
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("<b>server.local</b>"));
  const Case cases[] = {
      {Settings::CoreMode::Server, QStringLiteral("192.168.1.20"),
       QStringLiteral("Trust the client at 192.168.1.20 and allow the connection?")},
      {Settings::CoreMode::Server, QString(), QStringLiteral("Trust client and allow connection?")},
      {Settings::CoreMode::Client, QString(),
       QStringLiteral("Do you want to connect to the server at <b>server.local</b>?")},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.footer.toStdString());
    setMode(c.mode);
    QString footer;
    Qt::TextFormat format = Qt::AutoText;
    m_modals->setAnswer([&](QDialog *dialog) {
      if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("footerLabel"))) {
        footer = label->text().trimmed();
        format = label->textFormat();
      }
      QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    });
    m_prompts->peerFingerprint(report(QByteArray::number(++index).constData()), c.reported);
    EXPECT_EQ(footer, c.footer);
    EXPECT_EQ(format, Qt::PlainText);
  }
}

// The client's name reaches the server only once the client is trusted: a client trusted for
// this connection whose name the server then turns away, where the layout cannot take it, is
// taken off the trusted list and not asked about again, as is one refused for a name that is no
// computer name; one the server takes, or that the user is led to add to the layout, stays
// trusted.
TEST_F(TrustPromptsTest, AClientTrustedForAConnectionTheServerRefusesIsTrustedNoMore)
{
  setMode(Settings::CoreMode::Server);
  Settings::setValue(Settings::Security::TlsEnabled, true);
  Settings::setValue(Settings::Security::CheckPeers, true);
  const auto trusted = [] {
    QFile file(Settings::tlsTrustedClientsDb());
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  };
  const auto digest = [](const char *peer) {
    return QString::fromLatin1(QCryptographicHash::hash(peer, QCryptographicHash::Sha256).toHex());
  };
  m_modals->setAnswer(accept);

  // Taken by the server: it stays trusted, and a later refusal of another name changes nothing.
  m_prompts->peerFingerprint(report("laptop"), QStringLiteral("10.0.0.2"));
  m_prompts->peerFingerprint(report("laptop"), QStringLiteral("10.0.0.2"));
  m_prompts->clientsConnected({QStringLiteral("laptop")});
  Settings::setValue(Settings::Server::ExternalConfig, true);
  m_prompts->unrecognisedClient(QStringLiteral("stranger"));
  EXPECT_TRUE(trusted().contains(digest("laptop")));

  // Trusted, back with its fingerprint, then turned away by a layout that cannot take it: no
  // longer trusted, and its next report asks nothing.
  m_prompts->peerFingerprint(report("tablet"), QStringLiteral("10.0.0.3"));
  ASSERT_TRUE(trusted().contains(digest("tablet")));
  m_prompts->peerFingerprint(report("tablet"), QStringLiteral("10.0.0.3"));
  m_prompts->unrecognisedClient(QStringLiteral("tablet"));
  EXPECT_FALSE(trusted().contains(digest("tablet")));
  EXPECT_TRUE(trusted().contains(digest("laptop")));
  EXPECT_EQ(m_log.count("its fingerprint is no longer trusted"), 1);
  const auto questions = m_modals->seen().size();
  m_prompts->peerFingerprint(report("tablet"), QStringLiteral("10.0.0.3"));
  EXPECT_EQ(m_modals->seen().size(), questions);

  // Trusted, back with its fingerprint, then refused for a name that is no computer name: no
  // longer trusted either.
  m_prompts->peerFingerprint(report("kiosk"), QStringLiteral("10.0.0.5"));
  m_prompts->peerFingerprint(report("kiosk"), QStringLiteral("10.0.0.5"));
  ASSERT_TRUE(trusted().contains(digest("kiosk")));
  m_prompts->invalidClientName();
  EXPECT_FALSE(trusted().contains(digest("kiosk")));
  EXPECT_TRUE(trusted().contains(digest("laptop")));

  // The same where the layout can take it: the user is told to add it, and it stays trusted.
  Settings::setValue(Settings::Server::ExternalConfig, false);
  m_prompts->peerFingerprint(report("phone"), QStringLiteral("10.0.0.4"));
  m_prompts->peerFingerprint(report("phone"), QStringLiteral("10.0.0.4"));
  m_prompts->unrecognisedClient(QStringLiteral("phone"));
  EXPECT_EQ(m_added, QStringList{"phone"});
  EXPECT_TRUE(trusted().contains(digest("phone")));
}

// A trust file that cannot be written loses nothing silently: the failure is told, the core is
// stopped, and the fingerprint counts as asked about, so the same report does not ask again.
TEST_F(TrustPromptsTest, ATrustFileThatCannotBeWrittenStopsTheCore)
{
  setMode(Settings::CoreMode::Server);
  ASSERT_TRUE(QDir().mkpath(Settings::tlsTrustedClientsDb()));
  m_modals->setAnswer(accept);
  m_prompts->peerFingerprint(report("laptop"));

  ASSERT_EQ(m_modals->seen().size(), 1);
  EXPECT_EQ(m_log.count("unable to write fingerprint to db: " + Settings::tlsTrustedClientsDb()), 1);
  EXPECT_EQ(m_log.count("stopping core process"), 1);
  m_prompts->peerFingerprint(report("laptop"));
  EXPECT_EQ(m_modals->seen().size(), 1);
  EXPECT_EQ(m_log.count("ignoring fingerprint, already handled"), 1);
}

// A turned-down peer is not asked about again during the run; a connection the user starts on
// purpose asks again about servers, never about clients. A client stops its core for the question.
TEST_F(TrustPromptsTest, ATurnedDownPeerIsAskedAboutAgainOnlyAsAServer)
{
  struct Case
  {
    Settings::CoreMode mode;
    const char *title;
    int coreStops;
    int questionsAfterAStart;
  };
  const Case cases[] = {
      {Settings::CoreMode::Client, "Connecting to a new server", 1, 2},
      {Settings::CoreMode::Server, "New client connecting", 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    setMode(c.mode);
    const QString peer = report(c.title);
    const int seen = static_cast<int>(m_modals->seen().size());
    const int stops = m_log.count("stopping core process");
    m_prompts->peerFingerprint(peer);
    ASSERT_EQ(m_modals->seen().size(), seen + 1);
    EXPECT_EQ(m_modals->seen().constLast(), QString::fromLatin1(c.title));
    EXPECT_EQ(m_log.count("stopping core process"), stops + c.coreStops);

    m_prompts->peerFingerprint(peer);
    EXPECT_EQ(m_modals->seen().size(), seen + 1);
    m_prompts->askAgainAboutServers();
    m_prompts->peerFingerprint(peer);
    EXPECT_EQ(m_modals->seen().size(), seen + c.questionsAfterAStart);
  }
  EXPECT_FALSE(QFile::exists(Settings::tlsTrustedServersDb()));
  EXPECT_FALSE(QFile::exists(Settings::tlsTrustedClientsDb()));
}

TEST_F(TrustPromptsTest, UnknownClientsAreAskedAboutOnce)
{
  setMode(Settings::CoreMode::Server);
  Settings::setValue(Settings::Security::CheckPeers, false);
  // Ignored: later reports only log.
  m_prompts->unrecognisedClient(QStringLiteral("<i>laptop</i>"));
  ASSERT_EQ(m_modals->seen().size(), 1);
  EXPECT_TRUE(m_modals->seen().constFirst().contains("A new client called '<i>laptop</i>' wants to connect"));
  EXPECT_EQ(m_broughtForward, 1);
  m_prompts->unrecognisedClient(QStringLiteral("<i>laptop</i>"));
  EXPECT_EQ(m_modals->seen().size(), 1);
  EXPECT_EQ(m_log.count("ignoring <i>laptop</i>:"), 1);

  // Added: the window is asked to add it, and no further client is asked about while the
  // layout editor proposes it.
  m_modals->setAnswer(accept);
  m_prompts->unrecognisedClient(QStringLiteral("phone"));
  EXPECT_EQ(m_modals->seen().size(), 2);
  EXPECT_EQ(m_added, QStringList{"phone"});
  m_prompts->unrecognisedClient(QStringLiteral("watch"));
  pumpFor(50);
  EXPECT_EQ(m_modals->seen().size(), 2);
  EXPECT_EQ(m_added, QStringList{"phone"});
}

// A client that the layout cannot or need not take asks nothing.
TEST_F(TrustPromptsTest, ClientsTheLayoutCannotTakeAskNothing)
{
  setMode(Settings::CoreMode::Server);
  struct Case
  {
    const char *name;
    std::function<void()> arrange;
    QString client;
  };
  const Case cases[] = {
      {"already in the layout", [] {}, QStringLiteral("desk")},
      {"an external configuration", [] { Settings::setValue(Settings::Server::ExternalConfig, true); },
       QStringLiteral("tablet")},
      {"a full layout",
       [this] {
         Settings::setValue(Settings::Server::ExternalConfig, false);
         for (int i = 0; i < 15 && !m_layout->isFull(); ++i) {
           m_layout->addClient(QStringLiteral("c%1").arg(i));
         }
         ASSERT_TRUE(m_layout->isFull());
       },
       QStringLiteral("tablet")},
  };
  for (const Case &c : cases) {
    c.arrange();
    m_prompts->unrecognisedClient(c.client);
    pumpFor(50);
    EXPECT_TRUE(m_modals->seen().isEmpty()) << c.name;
    EXPECT_EQ(m_broughtForward, 0) << c.name;
  }
}

// Only a refusal for a name already connected is told, only on a visible window, and the host
// the user typed is shown as text.
TEST_F(TrustPromptsTest, ARefusalForADuplicateNameIsToldOnAVisibleWindow)
{
  setMode(Settings::CoreMode::Client);
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("<img src=x>"));
  m_modals->setAnswer(accept);

  m_prompts->connectionRefused(ConnectionRefusal::AlreadyConnected);
  pumpFor(50);
  EXPECT_TRUE(m_modals->seen().isEmpty());

  m_window->show();
  for (const ConnectionRefusal reason :
       {ConnectionRefusal::IncompatibleVersion, ConnectionRefusal::UnknownClient,
        ConnectionRefusal::ProtocolError}) {
    m_prompts->connectionRefused(reason);
  }
  pumpFor(50);
  EXPECT_TRUE(m_modals->seen().isEmpty());
  m_prompts->connectionRefused(ConnectionRefusal::AlreadyConnected);
  ASSERT_EQ(m_modals->seen().size(), 1);
  EXPECT_TRUE(m_modals->seen().constLast().startsWith("Tolvane Connection Error | "));
  EXPECT_TRUE(m_modals->seen().constLast().contains("'&lt;img src=x&gt;'"));
  EXPECT_EQ(m_broughtForward, 1);
}

} // namespace
