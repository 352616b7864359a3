#include "WorkspaceFixture.h"

#include "gui/workspace/WorkspaceCommands.h"
#include "net/SecureUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const char *const kAddressRule = "Enter a host name (letters, digits, hyphens and dots) or an IP address, "
                                 "optionally followed by a colon and a port.";

using brimlock::core::ProcessState;
using brimlock::gui::WebBridge;
using brimlock::gui::WorkspaceHost;

// One refused command: the action, its arguments and the sentence that comes back.
struct Refusal
{
  const char *action;
  QVariantMap args;
  QString expected;
};

class WorkspaceCommandsTest : public WorkspaceTest
{
protected:
  void expect(const std::vector<Refusal> &refusals)
  {
    for (const Refusal &refusal : refusals) {
      SCOPED_TRACE(std::string(refusal.action) + " " +
                   QJsonDocument(QJsonObject::fromVariantMap(refusal.args))
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
      EXPECT_EQ(send(QString::fromLatin1(refusal.action), refusal.args).result, refusal.expected);
    }
  }
};

TEST_F(WorkspaceCommandsTest, EveryRefusalComesBackWithItsSentenceWhileSharingIsStopped)
{
  host();
  QTemporaryDir folder;
  const QString address1025(1025, QLatin1Char('a'));
  expect({
      {"theme", {{"value", "Dark"}}, "Invalid appearance mode."},
      {"navigate", {{"page", "nowhere"}}, "Unknown workspace page."},
      {"regenerateCertificate", {}, "Confirm certificate regeneration first."},
      {"regenerateCertificate", {{"confirmed", false}}, "Confirm certificate regeneration first."},
      {"exportFile", {{"path", "   "}}, "Enter an absolute path for the configuration file."},
      {"exportFile",
       {{"path", "relative/layout.conf"}},
       "Enter an absolute path for the configuration file."},
      {"exportFile", {{"path", folder.path()}}, "A file already exists at that path. Choose a new filename."},
      {"exportFile",
       {{"path", folder.path() + "/missing/layout.conf"}},
       "Unable to write that file. Check the folder and permissions."},
      {"mode", {{"value", "Server"}}, "Unknown sharing mode."},
      {"start", {}, "Choose a sharing mode and enter a server address before connecting."},
      {"restart", {}, "Start sharing before restarting."},
      {"host",
       {{"value", "server.local"}},
       "Stop sharing and choose client mode before editing the address."},
      {"name", {{"value", "two words"}}, "Use 1–255 letters, numbers, dots, underscores or hyphens."},
      {"name",
       {{"value", QString(256, QLatin1Char('n'))}},
       "Use 1–255 letters, numbers, dots, underscores or hyphens."},
      {"name", {{"value", "   "}}, "Use 1–255 letters, numbers, dots, underscores or hyphens."},
      // The settings store would keep them without these marks.
      {"name", {{"value", "desk-"}}, "A computer name cannot begin or end with a dot, underscore or hyphen."},
      {"name", {{"value", ".desk"}}, "A computer name cannot begin or end with a dot, underscore or hyphen."},
      {"name", {{"value", "_"}}, "A computer name cannot begin or end with a dot, underscore or hyphen."},
      {"Audio", {}, "Unknown workspace action."},
      {"audio", {}, "unavailable"},
      {"audioStart", {}, "unavailable"},
      {"bogus", {}, "Unknown workspace action."},
  });
  EXPECT_TRUE(m_shell->calls.isEmpty()) << m_shell->calls.join(", ").toStdString();

  EXPECT_EQ(send("mode", {{"value", "client"}}).result, "");
  expect({
      {"start", {}, "Choose a sharing mode and enter a server address before connecting."},
      {"host", {{"value", address1025}}, kAddressRule},
      {"host", {{"value", "server\nlocal"}}, kAddressRule},
      {"host", {{"value", "server\rlocal"}}, kAddressRule},
  });
  // The longest list of addresses the core reads from one settings line.
  EXPECT_EQ(send("host", {{"value", QString(QString(63, QLatin1Char('a')) + ",").repeated(16)}}).result, "");

  m_layout->computers()[8] = Computer(QStringLiteral("laptop"));
  EXPECT_EQ(send("mode", {{"value", "server"}}).result, "");
  expect({{"name", {{"value", "laptop"}}, "A computer with that name already exists."}});
  EXPECT_EQ(send("name", {{"value", "desk"}}).result, "");
}

// What a person may type as the server address: host names, IPv4 and IPv6 addresses, each
// optionally with a port, one or more separated by commas. A typo that cannot name a computer is
// refused where it is typed, with the rule, and the stored address stays as it was.
TEST_F(WorkspaceCommandsTest, TheServerAddressMustBeAHostNameOrAnAddress)
{
  host();
  EXPECT_EQ(send("mode", {{"value", "client"}}).result, "");
  const struct
  {
    const char *typed;
    bool accepted;
  } cases[] = {
      {"desk.local", true},
      {"desk", true},
      {"Janes-MacBook-Pro.local.", true},
      {"my_desk.lan", true},
      {"192.168.7.20", true},
      {"192.168.7.20:24900", true},
      {"desk.local:1", true},
      {"fe80::1%eth0", true},
      {"[fd00::7]:24800", true},
      {"2001:db8::1", true},
      {" desk.local , laptop:24900 ", true},
      {"", true},
      {"no such host!", false},
      {"desk local", false},
      {"desk!", false},
      {"Jane\u2019s MacBook Pro", false},
      {"desk.local:0", false},
      {"desk.local:65536", false},
      {"desk.local:http", false},
      {"desk.local:", false},
      {"-desk.local", false},
      {"desk-.local", false},
      {"desk..local", false},
      {"999.1.1.1", false},
      {"[fd00::7]", false},
      {"[desk]:24800", false},
      {"desk.local,no such host!", false},
      {",", false},
      {"http://desk.local", false},
  };
  QString stored = QStringLiteral("before.local");
  ASSERT_EQ(send("host", {{"value", stored}}).result, "");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    const QString result = send("host", {{"value", QString::fromUtf8(c.typed)}}).result;
    if (c.accepted) {
      EXPECT_EQ(result, "");
      stored = QString::fromUtf8(c.typed).trimmed();
    } else {
      EXPECT_EQ(result, kAddressRule);
    }
    EXPECT_EQ(m_core->connection().serverAddress(), stored);
  }
}

TEST_F(WorkspaceCommandsTest, EveryRefusalComesBackWithItsSentenceWhileSharingRuns)
{
  host();
  startCore(Settings::CoreMode::Server);
  m_shell->trusted = false;
  expect({
      {"regenerateCertificate", {{"confirmed", true}}, "Stop sharing before regenerating a certificate."},
      {"mode", {{"value", "client"}}, "Stop sharing before changing mode."},
      {"start", {}, "Sharing is already starting or running."},
      {"host",
       {{"value", "server.local"}},
       "Stop sharing and choose client mode before editing the address."},
      {"name", {{"value", "studio"}}, "Stop sharing before renaming this computer."},
      {"restart", {}, "Allow accessibility access before restarting."},
      {"saveConfiguration",
       {{"scope", "settings"},
        {"draft", QVariantMap{{"fields", QVariantMap{{"core/interface", "10.0.0.9"}}}}}},
       "Stop sharing before changing the server address, network interface or certificate."},
      {"saveConfiguration",
       {{"scope", "client"},
        {"draft", QVariantMap{{"fields", QVariantMap{{"client/remoteHost", "other.local"}}}}}},
       "Stop sharing before changing the server address, network interface or certificate."},
      {"saveConfiguration",
       {{"scope", "settings"},
        {"draft", QVariantMap{{"fields", QVariantMap{{"security/certificate", path("other.pem")}}}}}},
       "Stop sharing before changing the server address, network interface or certificate."},
  });
  EXPECT_EQ(Settings::value(Settings::Core::Interface).toString(), "");
  EXPECT_EQ(m_core->processState(), ProcessState::Started);
}

TEST_F(WorkspaceCommandsTest, ACommandThatFailsStillPublishesBeforeItsResultReturns)
{
  WorkspaceHost &workspace = host();
  m_layout->computers()[3] = Computer(QStringLiteral("tablet"));
  QSignalSpy published(workspace.bridge(), &WebBridge::stateChanged);
  // As the channel calls it: the state is stored before the result goes back to the page.
  EXPECT_EQ(workspace.bridge()->command(QStringLiteral("bogus"), {}), "Unknown workspace action.");
  EXPECT_EQ(published.count(), 1);
  const QVariantList computers =
      workspace.bridge()->state().value("configuration").toMap().value("computers").toList();
  ASSERT_EQ(computers.size(), 1);
  EXPECT_EQ(computers.first().toMap().value("name"), "tablet");
  EXPECT_EQ(send("navigate", {{"page", "settings"}}).state.value("route"), "settings");
}

TEST_F(WorkspaceCommandsTest, NavigationKeepsASuggestedClientOnlyForTheLayoutEditor)
{
  WorkspaceHost &workspace = host();
  workspace.suggestClient(QStringLiteral("laptop"));
  EXPECT_EQ(
      send("navigate", {{"page", "server"}}).state.value("configuration").toMap().value("suggestedClient"),
      "laptop");
  EXPECT_TRUE(workspace.viewState().newClientPending);
  const auto reply = send("navigate", {{"page", "workspace"}});
  EXPECT_EQ(reply.state.value("configuration").toMap().value("suggestedClient"), "");
  EXPECT_EQ(reply.state.value("route"), "workspace");
  EXPECT_FALSE(workspace.viewState().newClientPending);
}

TEST_F(WorkspaceCommandsTest, SuccessfulCommandsReachTheShellAndTheSettings)
{
  host();
  EXPECT_EQ(send("theme", {{"value", "light"}}).state.value("theme"), "light");
  Settings::setValue(Settings::Client::RecentRemoteHosts, QStringList{"a", "b"});
  EXPECT_EQ(send("clearHistory").state.value("recentHosts").toList().size(), 0);
  EXPECT_EQ(send("help").state.value("route"), "help");
  EXPECT_EQ(send("configureServer").state.value("route"), "server");
  Settings::setValue(Settings::Security::TlsEnabled, false);
  EXPECT_EQ(send("fingerprint").state.value("route"), "server");
  Settings::setValue(Settings::Security::TlsEnabled, true);
  EXPECT_EQ(send("fingerprint").state.value("route"), "fingerprint");
  EXPECT_EQ(send("website").result, "");
  EXPECT_EQ(send("permissions").result, "");
  EXPECT_EQ(send("name", {{"value", "studio"}}).state.value("name"), "studio");
  EXPECT_EQ(m_shell->calls,
            QStringList({"applyWorkspaceTheme", "openUrl:https://tolvane.app", "askForAccessibility",
                         "openUrl:x-apple.systempreferences:com.apple.preference.security?"
                         "Privacy_Accessibility"}));

  Settings::setValue(Settings::Core::Interface, QStringLiteral("10.1.2.3"));
  EXPECT_EQ(send("copyIp").result, "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.1.2.3");
}

TEST_F(WorkspaceCommandsTest, EveryViewActionShowsItsRouteAndEveryShellActionReachesTheShell)
{
  host();
  const struct
  {
    const char *action;
    const char *route;
  } views[] = {
      {"configureServer", "server"},
      {"configureClient", "client"},
      {"settings", "settings"},
      {"about", "about"},
      {"help", "help"},
      {"export", "export"},
  };
  for (const auto &view : views) {
    SCOPED_TRACE(view.action);
    send("navigate", {{"page", "workspace"}});
    const auto reply = send(QString::fromLatin1(view.action));
    EXPECT_EQ(reply.result, "");
    EXPECT_EQ(reply.state.value("route"), QLatin1String(view.route));
  }

  EXPECT_EQ(send("update").result, "");
  EXPECT_EQ(send("stop").result, "");
  EXPECT_EQ(m_shell->calls, QStringList({"openGetNewVersionUrl", "stopCore"}));

  m_shell->fingerprint = {QCryptographicHash::Sha256, QByteArray::fromHex("0a1bff")};
  EXPECT_EQ(send("copyFingerprint").result, "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "0A:1B:FF");
}

TEST_F(WorkspaceCommandsTest, AudioActionsGoToTheAudioFeatureUntranslated)
{
  FakeAudio audio;
  host(&audio);
  EXPECT_EQ(send("audioStart").result, "unknownAudioCommand");
  EXPECT_EQ(send("audio").result, "unknownAudioCommand");
  EXPECT_EQ(audio.calls, QStringList({"audioStart", "audio"}));
  EXPECT_EQ(pageState().value("audio").toMap().value("listening"), true);
}

TEST_F(WorkspaceCommandsTest, ExportCreatesANewFileAndNeverWritesThroughAnExistingOneOrALink)
{
  host();
  m_layout->computers()[7] = Computer(QStringLiteral("desk"));
  m_layout->computers()[7].markAsServer();
  const QString file = path("export/layout.conf");
  ASSERT_TRUE(QDir().mkpath(path("export")));
  EXPECT_EQ(send("exportFile", {{"path", "  " + file + "  "}}).result, "");
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().startsWith("section: links\n"));
  EXPECT_EQ(send("exportFile", {{"path", file}}).result,
            "A file already exists at that path. Choose a new filename.");

  const QString target = path("export/target.conf");
  const QString link = path("export/dangling.conf");
  ASSERT_TRUE(QFile::link(target, link));
  EXPECT_EQ(send("exportFile", {{"path", link}}).result,
            "A file already exists at that path. Choose a new filename.");
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(WorkspaceCommandsTest, CertificateRegenerationBacksUpPrivatelyAndReopensTheAudioListener)
{
  FakeAudio audio;
  host(&audio);
  const QString certificate = Settings::value(Settings::Security::Certificate).toString();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(certificate).absolutePath()));
  brimlock::generatePemSelfSignedCert(certificate, 2048);
  const Fingerprint before = brimlock::pemFileFingerprint(certificate, QCryptographicHash::Sha256);

  EXPECT_EQ(send("regenerateCertificate", {{"confirmed", true}}).result, "");
  const Fingerprint after = brimlock::pemFileFingerprint(certificate, QCryptographicHash::Sha256);
  EXPECT_NE(before, after);
  EXPECT_EQ(m_shell->fingerprint, after);
  EXPECT_EQ(audio.calls, QStringList({"audioReceive:off", "audioReceive:on"}));
  EXPECT_TRUE(audio.listening);

  QDir folder(QFileInfo(certificate).absolutePath());
  const QStringList backups =
      folder.entryList({QFileInfo(certificate).fileName() + ".backup-*"}, QDir::Files);
  ASSERT_EQ(backups.size(), 1);
  struct stat info
  {
  };
  ASSERT_EQ(::stat(QFile::encodeName(folder.filePath(backups.first())).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(brimlock::pemFileFingerprint(folder.filePath(backups.first()), QCryptographicHash::Sha256),
            before);

  // Backups are bounded: the oldest go.
  for (int i = 0; i < brimlock::gui::WorkspaceCommands::kMaxCertificateBackups + 2; ++i) {
    QThread::msleep(2);
    ASSERT_EQ(send("regenerateCertificate", {{"confirmed", true}}).result, "");
  }
  EXPECT_EQ(folder.entryList({QFileInfo(certificate).fileName() + ".backup-*"}, QDir::Files).size(),
            brimlock::gui::WorkspaceCommands::kMaxCertificateBackups);
}

TEST_F(WorkspaceCommandsTest, AFailedCertificateBackupKeepsTheAudioListenerOpen)
{
  FakeAudio audio;
  host(&audio);
  // A folder where the certificate should be cannot be read as one.
  const QString certificate = path("certificate-folder");
  ASSERT_TRUE(QDir().mkpath(certificate));
  Settings::setValue(Settings::Security::Certificate, certificate);
  EXPECT_EQ(send("regenerateCertificate", {{"confirmed", true}}).result,
            "Unable to back up the current certificate.");
  EXPECT_TRUE(audio.calls.isEmpty());
  EXPECT_TRUE(audio.listening);
}

} // namespace
