// The audio controller's page commands on the control channel, against a Python peer in another
// network namespace: listening and its end, pairing answered by the page and routed by the
// request's kind, connecting with the default port, and the sleep that closes everything.

#include "ControlPeerFixture.h"
#include "OtherComputer.h"
#include "gui/audio/AudioController.h"
#include "gui/audio/sys/Workspace.h"
#include "net/SecureUtils.h"
#include "standin/audio/SimulatedAudioSystem.h"
#include "standin/audio/SimulatedWorkspace.h"

#include <QJsonDocument>
#include <QSysInfo>

namespace control_test {
namespace {

using brimlock::audio::AudioController;
using brimlock::standin::SimulatedAudioSystem;
using brimlock::standin::SimulatedWorkspace;
using Map = QMap<QString, QVariant>;

QString lineOf(const QJsonObject &message)
{
  return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QJsonObject messageOf(const QJsonObject &lineEvent)
{
  return QJsonDocument::fromJson(lineEvent.value("text").toString().toUtf8()).object();
}

// A microphone and the audio driver on the simulated audio system, for as long as the test runs.
struct SimulatedDevices
{
  SimulatedDevices()
  {
    SimulatedAudioSystem::reset();
    SimulatedAudioSystem::addDevice(
        SimulatedAudioSystem::microphone("BuiltInMicrophoneDevice", "MacBook Pro Microphone"));
    SimulatedAudioSystem::setMicrophonePermission(brimlock::audio::sys::AVAuthorizationStatus::Authorized);
    SimulatedAudioSystem::installDriver({TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST});
  }
  ~SimulatedDevices() { SimulatedAudioSystem::reset(); }
};

class AudioControllerChannelTest : public ControlChannelTest
{
protected:
  void SetUp() override
  {
    ControlChannelTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    SimulatedWorkspace::reset();
    Settings::setValue(Settings::Security::Certificate, m_serviceCredentials.combined);
    controller = std::make_unique<AudioController>(nullptr);
  }
  void TearDown() override
  {
    controller.reset();
    ControlChannelTest::TearDown();
  }

  // A connection of the peer, trusted and ready on both ends.
  void openTrusted(ControlPeer &peer, const QString &conn)
  {
    peer.open(conn);
    ASSERT_FALSE(peer.next("line", conn).isEmpty());
    peer.sendHello(conn);
    ASSERT_TRUE(pumpUntil([&] { return list("peers").size() == 1; }));
  }

  // The next session message the peer received on the connection, of that type.
  QJsonObject nextMessage(ControlPeer &peer, const QString &conn, const QString &type)
  {
    for (QJsonObject event = peer.next("line", conn); !event.isEmpty(); event = peer.next("line", conn)) {
      const QJsonObject message = messageOf(event);
      if (message.value("type").toString() == type) {
        return message;
      }
    }
    return {};
  }

  QVariant value(const char *key) const { return controller->state().value(QLatin1String(key)); }
  QVariantList list(const char *key) const { return value(key).toList(); }

  // The one waiting request the page shows.
  Map onlyRequest() const
  {
    const QVariantList requests = list("pendingConsents");
    return requests.size() == 1 ? requests.first().toMap() : Map();
  }

  std::unique_ptr<AudioController> controller;
};

TEST_F(AudioControllerChannelTest, ThePagePairsAPeerAndEndsReceiving)
{
  ASSERT_EQ(controller->command("audioReceive", {{"enabled", true}}), "");
  EXPECT_EQ(value("listening"), true);
  // Listening again is no change and no error.
  EXPECT_EQ(controller->command("audioReceive", {{"enabled", true}}), "");

  ControlPeer &peer = startPeer(m_peerCredentials);
  peer.open("a");
  ASSERT_TRUE(pumpUntil([&] { return !onlyRequest().isEmpty(); }));
  const Map request = onlyRequest();
  EXPECT_EQ(request.value("kind"), "pair");
  EXPECT_EQ(request.value("host"), kPeerAddress);
  EXPECT_EQ(request.value("fingerprint"), m_peerCredentials.fingerprint);

  ASSERT_EQ(controller->command("audioAccept", {{"id", request.value("id")}, {"kind", "pair"}}), "");
  EXPECT_FALSE(peer.next("line", "a").isEmpty());
  peer.sendHello("a", "Desk\u202e<b>");
  ASSERT_TRUE(pumpUntil([&] { return list("peers").size() == 1; }));
  const Map entry = list("peers").first().toMap();
  EXPECT_EQ(entry.value("id"), m_peerCredentials.fingerprint);
  // The peer's name reaches the page as plain text, without its direction override.
  EXPECT_EQ(entry.value("name"), "Desk<b>");
  EXPECT_TRUE(list("pendingConsents").isEmpty());

  ASSERT_EQ(controller->command("audioReceive", {{"enabled", false}}), "");
  EXPECT_EQ(value("listening"), false);
  EXPECT_TRUE(list("peers").isEmpty());
  EXPECT_TRUE(peer.closed("a"));
}

TEST_F(AudioControllerChannelTest, AnAnswerReachesOnlyTheKindOfRequestItAnswers)
{
  ASSERT_EQ(controller->command("audioReceive", {{"enabled", true}}), "");
  ControlPeer &peer = startPeer(m_peerCredentials);
  peer.open("a");
  ASSERT_TRUE(pumpUntil([&] { return !onlyRequest().isEmpty(); }));
  const QString id = onlyRequest().value("id").toString();

  // A session consent that happens to carry the pairing request's id approves no pairing.
  controller->command("audioAccept", {{"id", id}, {"kind", "microphone"}});
  EXPECT_TRUE(peer.next("line", "a", 500).isEmpty());
  EXPECT_EQ(onlyRequest().value("id"), id);
  EXPECT_TRUE(AudioControlService::trustedPeers().isEmpty());

  // Without a kind the waiting request with that id decides: here the pairing.
  EXPECT_EQ(controller->command("audioReject", {{"id", id}}), "");
  EXPECT_TRUE(peer.closed("a"));
  ASSERT_TRUE(pumpUntil([&] { return list("pendingConsents").isEmpty(); }));
  EXPECT_TRUE(AudioControlService::trustedPeers().isEmpty());
}

// The page learns how many pairing requests were turned away because too many already waited,
// until receiving ends.
TEST_F(AudioControllerChannelTest, ThePageIsToldOfPairingRequestsTurnedAway)
{
  ASSERT_EQ(controller->command("audioReceive", {{"enabled", true}}), "");
  EXPECT_EQ(value("turnedAwayRequests"), 0);
  ControlPeer &peer = startPeer(m_peerCredentials);
  for (int i = 0; i < AudioControlService::kMaxWaitingRequests; ++i) {
    peer.open(QStringLiteral("r%1").arg(i), QStringLiteral("10.77.0.%1").arg(3 + i));
    ASSERT_TRUE(pumpUntil([&] { return list("pendingConsents").size() == i + 1; }));
  }
  peer.open("surplus", QStringLiteral("10.77.0.%1").arg(3 + AudioControlService::kMaxWaitingRequests));
  EXPECT_TRUE(peer.closed("surplus"));
  ASSERT_TRUE(pumpUntil([&] { return value("turnedAwayRequests") == 1; }));
  EXPECT_EQ(list("pendingConsents").size(), AudioControlService::kMaxWaitingRequests);

  ASSERT_EQ(controller->command("audioReceive", {{"enabled", false}}), "");
  EXPECT_EQ(value("turnedAwayRequests"), 0);
  EXPECT_TRUE(list("pendingConsents").isEmpty());
}

// The other computer answers a dial only by closing the connection. When it closes it before its
// hello (it turns the request away, its person rejects it, or it holds this computer off after a
// rejection), the page of the person who dialled says that it is not taking requests, after the
// command's own empty answer; a dial it takes leaves no error.
TEST_F(AudioControllerChannelTest, TheDiallingPersonsPageSaysWhenTheOtherComputerIsNotTakingRequests)
{
  OtherComputer other(m_namespaces, kPeerSide);
  const QString otherCertificate = m_peerCredentials.combined;
  ASSERT_EQ(other.call([&](AudioControlService &channel) { return channel.listen(otherCertificate); }),
            QString());
  const auto requestsThere = [&] {
    return other.call([](AudioControlService &channel) { return channel.pending(); });
  };
  const auto notTakingRequests = [this] { return value("error") == "notTakingRequests"; };

  // The first request waits there; a second from this computer is turned away.
  ASSERT_EQ(controller->command("audioConnect", {{"host", kPeerAddress}}), "");
  ASSERT_TRUE(pumpUntil([&] { return requestsThere().size() == 1; }));
  ASSERT_EQ(controller->command("audioConnect", {{"host", kPeerAddress}}), "");
  EXPECT_TRUE(pumpUntil(notTakingRequests));
  EXPECT_EQ(requestsThere().size(), 1);

  // The person there rejects the first.
  ASSERT_EQ(controller->command("audioStop", {}), "");
  const QString id = requestsThere().first().toMap().value("id").toString();
  other.post([id](AudioControlService &channel) { channel.approve(id, false); });
  EXPECT_TRUE(pumpUntil(notTakingRequests));

  // Asked again at once, it holds this computer off.
  ASSERT_EQ(controller->command("audioConnect", {{"host", kPeerAddress}}), "");
  EXPECT_TRUE(pumpUntil(notTakingRequests));
  EXPECT_TRUE(requestsThere().isEmpty());

  // Trusted on both ends, the connection is taken.
  trust({m_serviceCredentials.fingerprint, m_peerCredentials.fingerprint});
  ASSERT_EQ(controller->command("audioConnect", {{"host", kPeerAddress}}), "");
  ASSERT_TRUE(pumpUntil([&] { return list("peers").size() == 1; }));
  pumpFor(200);
  EXPECT_EQ(value("error"), "");
}

TEST_F(AudioControllerChannelTest, ConnectUsesTheControlPortUnlessTheCommandNamesABadOne)
{
  ControlPeer &listener = startListeningPeer(m_peerCredentials, m_serviceCredentials.certificate);
  for (const QVariant &port : {QVariant(0), QVariant(65536), QVariant("x")}) {
    EXPECT_EQ(controller->command("audioConnect", {{"host", kPeerAddress}, {"port", port}}),
              "invalidAddress");
  }
  EXPECT_EQ(controller->command("audioConnect", {{"host", "127.0.0.1"}}), "invalidAddress");
  pumpFor(200);
  EXPECT_TRUE(list("pendingConsents").isEmpty());

  ASSERT_EQ(controller->command("audioConnect", {{"host", kPeerAddress}}), "");
  ASSERT_TRUE(pumpUntil([&] { return !onlyRequest().isEmpty(); }));
  EXPECT_EQ(onlyRequest().value("fingerprint"), m_peerCredentials.fingerprint);
  ASSERT_EQ(controller->command("audioAccept", {{"id", onlyRequest().value("id")}, {"kind", "pair"}}), "");
  EXPECT_FALSE(listener.next("line", "in1").isEmpty());
  listener.sendHello("in1", "Laptop");
  ASSERT_TRUE(pumpUntil([&] { return list("peers").size() == 1; }));
  EXPECT_EQ(list("peers").first().toMap().value("name"), "Laptop");
}

TEST_F(AudioControllerChannelTest, ASleepClosesEveryConnectionAndStopsListening)
{
  trust({m_peerCredentials.fingerprint});
  ASSERT_EQ(controller->command("audioReceive", {{"enabled", true}}), "");
  ControlPeer &peer = startPeer(m_peerCredentials);
  peer.open("a");
  EXPECT_FALSE(peer.next("line", "a").isEmpty());
  peer.sendHello("a");
  ASSERT_TRUE(pumpUntil([&] { return list("peers").size() == 1; }));

  SimulatedWorkspace::post(brimlock::audio::sys::NSWorkspaceWillSleepNotification);
  EXPECT_EQ(value("listening"), false);
  EXPECT_TRUE(list("peers").isEmpty());
  EXPECT_TRUE(peer.closed("a"));
}

// What the other computer hears of this one's discovery.
class MulticastListener
{
public:
  // line: the listener's command, run inside the other computer's namespace.
  explicit MulticastListener(const QStringList &line)
  {
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
      while (m_process.canReadLine()) {
        m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
      }
    });
    m_process.start(line.first(), line.mid(1));
  }
  ~MulticastListener()
  {
    m_process.kill();
    m_process.waitForFinished(3000);
  }
  bool heard(const QString &line, int milliseconds = 5000)
  {
    return pumpUntil([&] { return m_lines.contains(line); }, milliseconds);
  }
  void forget() { m_lines.clear(); }

private:
  QProcess m_process;
  QStringList m_lines;
};

TEST_F(AudioControllerChannelTest, ReceivingAnnouncesTheControlPortAndARefreshAloneOnlyBrowses)
{
  EXPECT_EQ(value("capabilities").toMap().value("discoveryReady"), true);
  MulticastListener listener(
      m_namespaces.execIn(kPeerSide, {QStringLiteral("/usr/bin/python3"), QStringLiteral(MDNS_LISTEN_SCRIPT),
                                      kPeerAddress, "30"}));
  ASSERT_TRUE(listener.heard("ready"));

  // Not receiving: the page's refresh browses, and announces nothing.
  ASSERT_EQ(controller->command("audioRefresh", {}), "");
  EXPECT_TRUE(listener.heard("query"));
  EXPECT_FALSE(listener.heard("announce 24801 30", 300));

  ASSERT_EQ(controller->command("audioReceive", {{"enabled", true}}), "");
  EXPECT_TRUE(listener.heard("announce 24801 30"));
  // A refresh while receiving keeps announcing.
  listener.forget();
  ASSERT_EQ(controller->command("audioRefresh", {}), "");
  EXPECT_TRUE(listener.heard("announce 24801 30"));

  // The end of receiving says goodbye.
  ASSERT_EQ(controller->command("audioReceive", {{"enabled", false}}), "");
  EXPECT_TRUE(listener.heard("announce 24801 0"));
}

// The session signalling rides on the channel: a paired peer's request waits for the page as a
// session consent and the page's answer goes back to the peer; the page's start asks the peer,
// whose refusal ends the source.
TEST_F(AudioControllerChannelTest, SessionMessagesTravelBetweenThePageAndAPairedPeer)
{
  const SimulatedDevices devices;
  // Media sessions present the program's own kind of certificate, an RSA one.
  const QString certificate = m_settings.path("rsa.pem");
  brimlock::generatePemSelfSignedCert(certificate, 2048);
  Settings::setValue(Settings::Security::Certificate, certificate);
  trust({m_peerCredentials.fingerprint});
  ASSERT_EQ(controller->command("audioRefresh", {}), "");
  EXPECT_EQ(value("driver").toMap().value("installed"), true);
  const Map capabilities = value("capabilities").toMap();
  EXPECT_EQ(capabilities.value("transportReady"), true);
  EXPECT_EQ(capabilities.value("echoCancellationReady"), true);
  ASSERT_EQ(controller->command("audioReceive", {{"enabled", true}}), "");
  ControlPeer &peer = startPeer(m_peerCredentials);
  openTrusted(peer, "a");
  if (HasFatalFailure()) {
    return;
  }

  const QString incoming = QStringLiteral("session-of-the-peer-0001");
  QJsonObject request{{"type", "requestAudio"},
                      {"sessionId", incoming},
                      {"voice", true},
                      {"reference", false},
                      {"outputId", ""}};
  peer.sendLine("a", lineOf(request));
  ASSERT_TRUE(pumpUntil([&] { return !onlyRequest().isEmpty(); }));
  EXPECT_EQ(onlyRequest().value("id"), incoming);
  EXPECT_EQ(onlyRequest().value("kind"), "microphone");
  EXPECT_EQ(onlyRequest().value("peerId"), m_peerCredentials.fingerprint);

  ASSERT_EQ(controller->command("audioAccept", {{"id", incoming}, {"kind", "microphone"}}), "");
  EXPECT_EQ(nextMessage(peer, "a", "acceptAudio").value("sessionId"), incoming);
  EXPECT_TRUE(list("pendingConsents").isEmpty());
  ASSERT_EQ(controller->command("audioStop", {}), "");
  EXPECT_EQ(nextMessage(peer, "a", "stopAudio").value("sessionId"), incoming);

  ASSERT_EQ(controller->command("audioConfigure",
                                {{"draft", Map{{"sourceId", "BuiltInMicrophoneDevice"},
                                               {"recipientIds", QStringList{m_peerCredentials.fingerprint}},
                                               {"mode", "headphones"}}}}),
            "");
  ASSERT_EQ(controller->command("audioStart", {}), "");
  EXPECT_EQ(value("sourceStatus"), "starting");
  EXPECT_EQ(value("status"), "starting");
  const QJsonObject asked = nextMessage(peer, "a", "requestAudio");
  ASSERT_FALSE(asked.isEmpty());
  EXPECT_EQ(asked.value("voice"), true);
  EXPECT_EQ(asked.value("reference"), false);

  ASSERT_EQ(controller->command("audioMute", {}), "");
  EXPECT_EQ(value("muted"), true);

  // A refusal ends the share, and the page says why: the person's plain no, or the recipient's
  // own reason.
  peer.sendLine("a", lineOf({{"type", "rejectAudio"}, {"sessionId", asked.value("sessionId")}}));
  ASSERT_TRUE(pumpUntil([&] { return value("sourceStatus") == "idle"; }));
  EXPECT_EQ(value("status"), "idle");
  EXPECT_EQ(value("error"), "requestRejected");
  for (const char *reason : {"driverNotInstalled", "receiverBusy"}) {
    SCOPED_TRACE(reason);
    ASSERT_EQ(controller->command("audioStart", {}), "");
    const QJsonObject again = nextMessage(peer, "a", "requestAudio");
    ASSERT_FALSE(again.isEmpty());
    peer.sendLine(
        "a", lineOf({{"type", "rejectAudio"}, {"sessionId", again.value("sessionId")}, {"error", reason}}));
    ASSERT_TRUE(pumpUntil([&] { return value("sourceStatus") == "idle"; }));
    EXPECT_EQ(value("status"), "idle");
    EXPECT_EQ(value("error"), reason);
    // Nothing late empties it again.
    pumpFor(300);
    EXPECT_EQ(value("error"), reason);
    // The page still names the computer that refused, and why, after a later command.
    ASSERT_EQ(controller->command("audioRefresh", {}), "");
    EXPECT_EQ(value("endReason"), reason);
    EXPECT_EQ(
        list("recipients"),
        (QVariantList{Map{{"id", m_peerCredentials.fingerprint}, {"state", "refused"}, {"reason", reason}}}));
  }
}

TEST_F(AudioControllerChannelTest, APeerThatLeavesWhileItsPairingRequestWaitsLeavesThePageAtOnce)
{
  ASSERT_EQ(controller->command("audioReceive", {{"enabled", true}}), "");
  ControlPeer &peer = startPeer(m_peerCredentials);
  peer.open("a");
  ASSERT_TRUE(pumpUntil([&] { return !onlyRequest().isEmpty(); }));
  const Map request = onlyRequest();
  int publications = 0;
  QObject::connect(controller.get(), &AudioController::changed, [&publications] { ++publications; });
  peer.run({{"op", "close"}, {"conn", "a"}});
  ASSERT_TRUE(pumpUntil([&] { return list("pendingConsents").isEmpty(); }, 1000));
  // The page heard of it: the window publishes on every change.
  EXPECT_GT(publications, 0);
  ASSERT_EQ(controller->command("audioAccept", {{"id", request.value("id")}, {"kind", "pair"}}), "");
  EXPECT_TRUE(AudioControlService::trustedPeers().isEmpty());
  EXPECT_TRUE(list("peers").isEmpty());
}

TEST_F(AudioControllerChannelTest, ThePageForgetsAPairedPeer)
{
  trust({m_peerCredentials.fingerprint});
  ASSERT_EQ(controller->command("audioReceive", {{"enabled", true}}), "");
  ControlPeer &peer = startPeer(m_peerCredentials);
  openTrusted(peer, "a");
  if (HasFatalFailure()) {
    return;
  }
  ASSERT_EQ(controller->command("audioForget", {{"id", m_peerCredentials.fingerprint}}), "");
  EXPECT_TRUE(peer.closed("a"));
  EXPECT_TRUE(AudioControlService::trustedPeers().isEmpty());
  ASSERT_TRUE(pumpUntil([&] { return list("peers").isEmpty(); }));
  EXPECT_EQ(controller->command("audioForget", {{"id", m_peerCredentials.fingerprint}}), "peerUnavailable");

  // Back, it must pair again.
  peer.open("b");
  ASSERT_TRUE(pumpUntil([&] { return !onlyRequest().isEmpty(); }));
  EXPECT_EQ(onlyRequest().value("kind"), "pair");
}

TEST_F(AudioControllerChannelTest, ReceivingNeedsAUsableCertificate)
{
  Settings::setValue(Settings::Security::Certificate, m_settings.path("missing.pem"));
  EXPECT_EQ(controller->command("audioReceive", {{"enabled", true}}), "certificateUnavailable");
  EXPECT_EQ(value("listening"), false);
  EXPECT_EQ(value("error"), "certificateUnavailable");
}

} // namespace
} // namespace control_test
