// The audio controller's page commands on the control channel, against a Python peer in another
// network namespace: listening and its end, pairing answered by the page and routed by the
// request's kind, connecting with the default port, and the sleep that closes everything.

#include "ControlPeerFixture.h"
#include "gui/audio/AudioController.h"
#include "gui/audio/sys/Workspace.h"
#include "standin/audio/SimulatedWorkspace.h"

#include <QSysInfo>

namespace control_test {
namespace {

using brimlock::audio::AudioController;
using brimlock::standin::SimulatedWorkspace;
using Map = QMap<QString, QVariant>;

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

TEST_F(AudioControllerChannelTest, ReceivingNeedsAUsableCertificate)
{
  Settings::setValue(Settings::Security::Certificate, m_settings.path("missing.pem"));
  EXPECT_EQ(controller->command("audioReceive", {{"enabled", true}}), "certificateUnavailable");
  EXPECT_EQ(value("listening"), false);
  EXPECT_EQ(value("error"), "certificateUnavailable");
}

} // namespace
} // namespace control_test
