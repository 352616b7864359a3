// The audio control channel against a Python peer in another network namespace: pairing with
// the user's answer, the hello rules, the time-out, line limits, duplicate peers, connection
// caps, forgetting a peer, the certificate judgment and the address rules.

#include "ControlPeerFixture.h"
#include "gui/audio/peers/PeerAddresses.h"
#include "gui/audio/peers/PeerCertificate.h"
#include "net/SecureUtils.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>

#include <chrono>
#include <iostream>
#include <utility>

namespace control_test {
namespace {

using brimlock::audio::PeerAddresses;
using namespace std::chrono_literals;

TEST_F(ControlChannelTest, AnUnknownPeerIsPairedOnceTheUserAcceptsAndItsEarlyHelloIsConsumed)
{
  listen();
  bool serverSettingsAnnounced = false;
  const QMetaObject::Connection announcement =
      QObject::connect(static_cast<Settings *>(Settings::instance()), &Settings::serverSettingsChanged,
                       [&serverSettingsAnnounced] { serverSettingsAnnounced = true; });
  const auto disconnect = qScopeGuard([&announcement] { QObject::disconnect(announcement); });
  ControlPeer &peer = startPeer(m_peerCredentials);
  peer.open("a");
  // TLS 1.3 lets the peer write before this end has decided: the hello waits unparsed.
  peer.sendHello("a", "Desk");
  ASSERT_TRUE(pumpUntil([&] { return !service->pending().isEmpty(); }));
  const QVariantMap request = onlyPending();
  EXPECT_EQ(request.value("kind").toString(), "pair");
  EXPECT_EQ(request.value("host").toString(), kPeerAddress);
  EXPECT_EQ(request.value("fingerprint").toString(), m_peerCredentials.fingerprint);
  EXPECT_EQ(request.value("id").toString().size(), 36);
  EXPECT_TRUE(service->peers().isEmpty());

  service->approve(request.value("id").toString(), true);
  const QJsonObject hello = peer.next("line", "a");
  EXPECT_EQ(QJsonDocument::fromJson(hello.value("text").toString().toUtf8()).object(),
            QJsonObject({{"type", "hello"}, {"version", 1}, {"name", QSysInfo::machineHostName()}}));
  ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == 1; }));
  const QVariantMap entry = service->peers().first().toMap();
  EXPECT_EQ(entry, QVariantMap({{"id", m_peerCredentials.fingerprint},
                                {"name", "Desk"},
                                {"host", kPeerAddress},
                                {"localAddress", kServiceAddress},
                                {"fingerprint", m_peerCredentials.fingerprint},
                                {"status", "connected"}}));
  EXPECT_TRUE(service->pending().isEmpty());
  EXPECT_EQ(AudioControlService::trustedPeers(), QStringList{m_peerCredentials.fingerprint});
  // The trusted list means nothing to the core: saving it must not restart the core.
  EXPECT_FALSE(serverSettingsAnnounced);

  // A second answer for the same request changes nothing (no second hello).
  service->approve(request.value("id").toString(), true);
  EXPECT_EQ(AudioControlService::trustedPeers(), QStringList{m_peerCredentials.fingerprint});
  EXPECT_TRUE(peer.next("line", "a", 300).isEmpty());
  EXPECT_EQ(peer.next("tls", "a").value("fingerprint").toString(), m_serviceCredentials.fingerprint);

  service->close();
  EXPECT_EQ(disconnections, QStringList{m_peerCredentials.fingerprint});
  EXPECT_TRUE(service->peers().isEmpty());
  EXPECT_TRUE(peer.closed("a"));
}

TEST_F(ControlChannelTest, ARejectedPairingClosesTheConnectionAndTrustsNothing)
{
  listen();
  ControlPeer &peer = startPeer(m_peerCredentials);
  peer.open("a");
  ASSERT_TRUE(pumpUntil([&] { return !service->pending().isEmpty(); }));
  service->approve(onlyPending().value("id").toString(), false);
  EXPECT_TRUE(peer.closed("a"));
  EXPECT_TRUE(service->pending().isEmpty());
  EXPECT_TRUE(AudioControlService::trustedPeers().isEmpty());
  EXPECT_TRUE(disconnections.isEmpty());
  // Unknown ids (a session's, say) are ignored.
  service->approve("8b0e3a52-6f0c-4a5e-9d51-9b1d1c3c8a11", true);
  EXPECT_TRUE(AudioControlService::trustedPeers().isEmpty());
}

TEST_F(ControlChannelTest, ConnectionsThatAreNotTrustedAndReadyInTimeAreClosed)
{
  service->setPendingTimeout(1500ms);
  trust({m_peerCredentials.fingerprint});
  listen();
  bool requestShown = false;
  const QMetaObject::Connection watch =
      QObject::connect(service.get(), &AudioControlService::changed, [&requestShown, this] {
        requestShown = requestShown || !service->pending().isEmpty();
      });
  const auto unwatch = qScopeGuard([&watch] { QObject::disconnect(watch); });
  ControlPeer &known = startPeer(m_peerCredentials);
  ControlPeer &unknown = startPeer(credentials("stranger"));
  QElapsedTimer clock;
  clock.start();
  known.open("silent");
  EXPECT_FALSE(known.next("line", "silent").isEmpty());
  unknown.open("waiting", "10.77.0.3");
  // Neither the pairing request nor the trusted peer that never says hello outlives the wait
  // (a coarse timer may fire 5 % early).
  EXPECT_TRUE(unknown.closed("waiting"));
  EXPECT_TRUE(known.closed("silent"));
  EXPECT_GE(clock.elapsed(), 1400);
  EXPECT_TRUE(requestShown);
  EXPECT_TRUE(service->pending().isEmpty());
  EXPECT_TRUE(service->peers().isEmpty());
  // A ready peer is not affected.
  clock.restart();
  openReady(known, "ready");
  pumpUntil([&clock] { return clock.elapsed() > 2000; });
  EXPECT_EQ(service->peers().size(), 1);
}

TEST_F(ControlChannelTest, TheFirstLineMustBeAValidHello)
{
  trust({m_peerCredentials.fingerprint});
  listen();
  ControlPeer &peer = startPeer(m_peerCredentials);
  struct Case
  {
    const char *line;
    bool accepted;
    QString name;
  };
  const QString longest(256, QChar(u'n'));
  const Case cases[] = {
      {R"({"type":"hello","version":1,"name":"x"})", true, "x"},
      {R"({"type":"hello","version":1})", true, ""},
      {R"({"name":"y","version":1.0,"type":"hello"})", true, "y"},
      {R"({"type":"hello","version":2,"name":"x"})", false, {}},
      {R"({"type":"hello","version":"1","name":"x"})", false, {}},
      {R"({"type":"Hello","version":1,"name":"x"})", false, {}},
      {R"({"type":"requestAudio","sessionId":"0123456789abcdef"})", false, {}},
      {R"(["hello"])", false, {}},
      {R"(hello)", false, {}},
      {"", false, {}},
      // Names are kept as plain text: no control or direction-override characters.
      {"{\"type\":\"hello\",\"version\":1,\"name\":\"Mal\\u202eory\\u0007\\n<b>\\u2066x\"}", true,
       "Malory<b>x"},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const QString conn = QString::number(index++);
    peer.open(conn);
    ASSERT_FALSE(peer.next("line", conn).isEmpty());
    peer.sendLine(conn, QString::fromUtf8(c.line));
    if (c.accepted) {
      ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == 1; }));
      EXPECT_EQ(service->peers().first().toMap().value("name").toString(), c.name);
      peer.run({{"op", "close"}, {"conn", conn}});
      ASSERT_TRUE(pumpUntil([&] { return service->peers().isEmpty(); }));
    } else {
      EXPECT_TRUE(peer.closed(conn));
      EXPECT_TRUE(service->peers().isEmpty());
    }
  }
  for (const qsizetype length : {qsizetype(256), qsizetype(257)}) {
    const QString conn = QStringLiteral("name%1").arg(length);
    peer.open(conn);
    ASSERT_FALSE(peer.next("line", conn).isEmpty());
    peer.sendHello(conn, QString(length, QChar(u'n')));
    if (length == 256) {
      ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == 1; }));
      EXPECT_EQ(service->peers().first().toMap().value("name").toString(), longest);
    } else {
      EXPECT_TRUE(peer.closed(conn));
    }
  }
}

TEST_F(ControlChannelTest, LinesTravelBothWaysInOrderAndStopWhenAHandlerEndsTheConnection)
{
  trust({m_peerCredentials.fingerprint});
  listen();
  ControlPeer &peer = startPeer(m_peerCredentials);
  openReady(peer, "a");
  const QString id = m_peerCredentials.fingerprint;

  EXPECT_TRUE(service->send(id, {{"type", "requestAudio"}, {"sessionId", "s1"}}));
  EXPECT_EQ(peer.next("line", "a").value("text").toString(), R"({"sessionId":"s1","type":"requestAudio"})");
  // Two lines in one write arrive as two messages, in order.
  peer.run({{"op", "raw"}, {"conn", "a"}, {"text", "{\"n\":1}\n{\"n\":2}\n"}});
  ASSERT_TRUE(pumpUntil([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages[0], qMakePair(id, QJsonObject{{"n", 1}}));
  EXPECT_EQ(messages[1], qMakePair(id, QJsonObject{{"n", 2}}));

  EXPECT_FALSE(service->send("0000", {{"type", "x"}}));
  EXPECT_FALSE(service->send(id, {{"text", QString(65536, QChar(u'x'))}}));
  // The longest line that fits: 65536 bytes with its line feed.
  const QString filler(65536 - 1 - QByteArray(R"({"t":""})").size(), QChar(u'x'));
  EXPECT_TRUE(service->send(id, {{"t", filler}}));
  EXPECT_EQ(peer.next("line", "a").value("text").toString().size(), 65535);

  // A handler that ends the connection on the first of two lines: the second is not delivered.
  QObject::connect(service.get(), &AudioControlService::message,
                   [this](const QString &peerId, const QJsonObject &) { service->forget(peerId); });
  peer.run({{"op", "raw"}, {"conn", "a"}, {"text", "{\"n\":3}\n{\"n\":4}\n"}});
  EXPECT_TRUE(peer.closed("a"));
  EXPECT_EQ(messages.size(), 3);
  EXPECT_EQ(disconnections, QStringList{id});
}

TEST_F(ControlChannelTest, OnlyAnUnfinishedLineIsLimited)
{
  trust({m_peerCredentials.fingerprint});
  listen();
  ControlPeer &peer = startPeer(m_peerCredentials);
  openReady(peer, "a");
  // A burst of complete lines just under the limit each, far over 64 KiB together, is
  // delivered whole, also when it piles up unread while this end is busy.
  const QString line = QStringLiteral("{\"t\":\"%1\"}\n").arg(QString(65000, QChar(u'x')));
  peer.command({{"op", "raw"}, {"conn", "a"}, {"text", line}, {"repeat", 8}});
  QThread::msleep(500);
  EXPECT_FALSE(peer.next("done", "a").isEmpty());
  ASSERT_TRUE(pumpUntil([&] { return messages.size() == 8; })) << messages.size();
  EXPECT_EQ(service->peers().size(), 1);
  // 65536 bytes of an unfinished line are held; one more closes the connection.
  peer.run({{"op", "raw"}, {"conn", "a"}, {"text", "y"}, {"repeat", 65536}});
  EXPECT_TRUE(peer.next("closed", "a", 500).isEmpty());
  peer.run({{"op", "raw"}, {"conn", "a"}, {"text", "y"}});
  EXPECT_TRUE(peer.closed("a"));
  EXPECT_EQ(disconnections, QStringList{m_peerCredentials.fingerprint});
}

TEST_F(ControlChannelTest, ASecondConnectionOfAReadyPeerIsClosedAtItsHello)
{
  trust({m_peerCredentials.fingerprint});
  listen();
  ControlPeer &peer = startPeer(m_peerCredentials);
  openReady(peer, "first");
  peer.open("second");
  ASSERT_FALSE(peer.next("line", "second").isEmpty());
  peer.sendHello("second");
  EXPECT_TRUE(peer.closed("second"));
  EXPECT_EQ(service->peers().size(), 1);
  EXPECT_TRUE(disconnections.isEmpty());
  EXPECT_TRUE(service->send(m_peerCredentials.fingerprint, {{"type", "still"}}));
  EXPECT_FALSE(peer.next("line", "first").isEmpty());
}

// Connections that have shown nothing never keep out a peer that proves it is trusted. From other
// addresses they are bounded per address, far below the overall bound; from the peer's own
// address, once they have stalled a second, the one that stalled longest makes room for it. No
// rule about addresses turns a trusted certificate away, and none cuts a trusted connection.
TEST_F(ControlChannelTest, SilentConnectionsNeverKeepATrustedPeerOut)
{
  // Only room, not the handshake deadline, may let the trusted peer in here.
  service->setHandshakeTimeout(60s);
  trust({m_peerCredentials.fingerprint});
  listen();
  struct Case
  {
    int silent;
    bool fromThePeersOwnAddress;
  };
  for (const Case &test : {Case{AudioControlService::kMaxConnections, false},
                           Case{AudioControlService::kMaxUnprovenPerAddress, true}}) {
    SCOPED_TRACE(QStringLiteral("%1 silent connections from %2")
                     .arg(test.silent)
                     .arg(test.fromThePeersOwnAddress ? "the peer's address" : "other addresses")
                     .toStdString());
    ControlPeer &attacker = startPeer(m_peerCredentials);
    for (int i = 0; i < test.silent; ++i) {
      const int host = test.fromThePeersOwnAddress ? 2 : 3 + i % (kLastPeerHost - 2);
      attacker.openSilent(QStringLiteral("s%1").arg(i), QStringLiteral("10.77.0.%1").arg(host));
    }
    if (test.fromThePeersOwnAddress) {
      // Every one of them has stalled past the grace.
      pumpFor(static_cast<int>(AudioControlService::kStallGrace.count()) + 300);
    }
    ControlPeer &peer = startPeer(m_peerCredentials);
    peer.waitUntilRunning();
    QElapsedTimer clock;
    clock.start();
    openReady(peer, "trusted");
    if (HasFatalFailure()) {
      return;
    }
    EXPECT_LT(clock.elapsed(), 3000);
    // From its own address, the trusted peer took the place of the longest stalled; nothing else
    // was cut.
    if (test.fromThePeersOwnAddress) {
      EXPECT_TRUE(attacker.closed("s0"));
    }
    for (int i = test.fromThePeersOwnAddress ? 1 : 0; i < test.silent; ++i) {
      EXPECT_TRUE(attacker.next("closed", QStringLiteral("s%1").arg(i), 0).isEmpty()) << i;
    }
    // More silent connections, even a full table's worth, never cut a trusted one.
    for (int i = 0; i < AudioControlService::kMaxConnections; ++i) {
      attacker.openSilent(QStringLiteral("more%1").arg(i), QStringLiteral("10.77.0.%1").arg(2 + i % 4));
    }
    pumpFor(200);
    EXPECT_EQ(service->peers().size(), 1);
    EXPECT_TRUE(service->send(m_peerCredentials.fingerprint, {{"type", "still"}}));
    EXPECT_FALSE(peer.next("line", "trusted").isEmpty());
    service->close();
    EXPECT_TRUE(peer.closed("trusted"));
    listen();
  }
}

// A pairing request has shown a certificate that passed the checks and waits for a person: it is
// no unproven connection. Silent connections from other addresses, however many, leave it listed
// and answerable, while a trusted peer that arrives meanwhile is served at once.
TEST_F(ControlChannelTest, APairingRequestWaitsThroughSilentConnectionsFromOtherAddresses)
{
  // Only room, not the handshake deadline, may cut the silent connections here.
  service->setHandshakeTimeout(60s);
  trust({m_peerCredentials.fingerprint});
  listen();
  for (const int silent :
       {AudioControlService::kMaxUnprovenPerAddress, AudioControlService::kMaxConnections}) {
    SCOPED_TRACE(QStringLiteral("%1 silent connections").arg(silent).toStdString());
    // A stranger of its own each time: the approval of the last one trusts it.
    ControlPeer &stranger = startPeer(credentials(QStringLiteral("stranger%1").arg(silent)));
    stranger.open("request", QStringLiteral("10.77.0.%1").arg(kLastPeerHost));
    ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == 1; }));
    const QString request = onlyPending().value("id").toString();

    ControlPeer &attacker = startPeer(m_peerCredentials);
    for (int i = 0; i < silent; ++i) {
      attacker.openSilent(QStringLiteral("s%1").arg(i),
                          QStringLiteral("10.77.0.%1").arg(3 + i % (kLastPeerHost - 3)));
    }
    ControlPeer &peer = startPeer(m_peerCredentials);
    peer.waitUntilRunning();
    QElapsedTimer clock;
    clock.start();
    openReady(peer, "trusted");
    if (HasFatalFailure()) {
      return;
    }
    EXPECT_LT(clock.elapsed(), 3000);

    pumpFor(200);
    ASSERT_EQ(service->pending().size(), 1);
    EXPECT_EQ(onlyPending().value("id").toString(), request);
    EXPECT_TRUE(stranger.next("closed", "request", 0).isEmpty());
    service->approve(request, true);
    ASSERT_FALSE(stranger.next("line", "request").isEmpty()) << "no hello after the approval";
    stranger.sendHello("request", "Stranger");
    ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == 2; }));
    EXPECT_EQ(service->turnedAwayRequests(), 0);
    service->close();
    trust({m_peerCredentials.fingerprint});
    listen();
  }
}

// The same through the whole time a person has to answer, scaled down five to one so that the
// test stays short: four fresh silent connections every 200 ms in place of every second for 12 s,
// 60 rounds in all, with the handshake deadline scaled alike (1 s in place of 5 s) and the
// request's wait bound at 15 s, longer than the rounds take, in place of 60 s. A trusted peer that
// arrives halfway is served at once, and the request is still answerable at the end.
TEST_F(ControlChannelTest, APairingRequestOutlastsSilentConnectionsRenewedThroughoutItsWait)
{
  service->setPendingTimeout(15s);
  service->setHandshakeTimeout(1s);
  trust({m_peerCredentials.fingerprint});
  listen();
  ControlPeer &stranger = startPeer(credentials("stranger"));
  ControlPeer &attacker = startPeer(m_peerCredentials);
  ControlPeer &peer = startPeer(m_peerCredentials);
  peer.waitUntilRunning();
  QElapsedTimer clock;
  clock.start();
  stranger.open("request", QStringLiteral("10.77.0.%1").arg(kLastPeerHost));
  ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == 1; }));
  const QString request = onlyPending().value("id").toString();
  bool requestLost = false;
  const QMetaObject::Connection watch = QObject::connect(service.get(), &AudioControlService::changed, [&] {
    requestLost = requestLost || service->pending().size() != 1;
  });
  const auto unwatch = qScopeGuard([&watch] { QObject::disconnect(watch); });

  // One connection every 50 ms from each of four addresses in turn.
  attacker.command({{"op", "flood"},
                    {"kind", "silent"},
                    {"every", 50},
                    {"sources", QJsonArray{"10.77.0.3", "10.77.0.4", "10.77.0.5", "10.77.0.6"}}});
  pumpUntil([&clock] { return clock.elapsed() >= 6000; });
  QElapsedTimer wait;
  wait.start();
  openReady(peer, "trusted");
  if (HasFatalFailure()) {
    return;
  }
  EXPECT_LT(wait.elapsed(), 3000);
  pumpUntil([&clock] { return clock.elapsed() >= 12000; });
  attacker.command({{"op", "stopflood"}});

  EXPECT_FALSE(requestLost);
  ASSERT_EQ(service->pending().size(), 1);
  EXPECT_EQ(onlyPending().value("id").toString(), request);
  service->approve(request, true);
  ASSERT_FALSE(stranger.next("line", "request").isEmpty()) << "no hello after the approval";
  stranger.sendHello("request");
  ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == 2; }));
}

// Requests are bounded on their own: eight wait, one from each address, and one more is turned
// away rather than pushing out one that waits; only one turned away for want of room is counted for
// the page. The 16 connections stay the trusted peers' meanwhile.
TEST_F(ControlChannelTest, WaitingRequestsAreBoundedOnTheirOwnAndTheSurplusIsCounted)
{
  listen();
  ControlPeer &strangers = startPeer(credentials("stranger"));
  QStringList waiting;
  for (int i = 0; i < AudioControlService::kMaxWaitingRequests; ++i) {
    strangers.open(QStringLiteral("r%1").arg(i), QStringLiteral("10.77.0.%1").arg(3 + i));
    ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == i + 1; }));
  }
  const auto requestIds = [this] {
    QStringList ids;
    for (const QVariant &request : service->pending()) {
      ids.append(request.toMap().value("id").toString());
    }
    ids.sort();
    return ids;
  };
  waiting = requestIds();
  for (int i = 0; i < 3; ++i) {
    const QString conn = QStringLiteral("surplus%1").arg(i);
    strangers.open(conn, QStringLiteral("10.77.0.%1").arg(3 + AudioControlService::kMaxWaitingRequests + i));
    EXPECT_TRUE(strangers.closed(conn));
    EXPECT_EQ(service->turnedAwayRequests(), i + 1);
  }
  // A second from an address whose request waits.
  strangers.open("second", "10.77.0.3");
  EXPECT_TRUE(strangers.closed("second"));
  EXPECT_EQ(service->turnedAwayRequests(), 3);
  EXPECT_EQ(requestIds(), waiting);

  // An answered request makes room for a new one (of another certificate: the rejected one is
  // held off).
  service->approve(waiting.first(), false);
  ASSERT_TRUE(
      pumpUntil([&] { return service->pending().size() == AudioControlService::kMaxWaitingRequests - 1; }));
  ControlPeer &later = startPeer(credentials("later"));
  later.open("later", "10.77.0.15");
  ASSERT_TRUE(
      pumpUntil([&] { return service->pending().size() == AudioControlService::kMaxWaitingRequests; }));
  EXPECT_EQ(service->turnedAwayRequests(), 3);
  waiting = requestIds();

  // Sixteen trusted connections beside the waiting requests; the seventeenth finds no room.
  trust({m_peerCredentials.fingerprint});
  ControlPeer &peer = startPeer(m_peerCredentials);
  for (int i = 0; i < AudioControlService::kMaxConnections; ++i) {
    const QString conn = QStringLiteral("t%1").arg(i);
    peer.open(conn);
    ASSERT_FALSE(peer.next("line", conn).isEmpty()) << "trusted connection " << i << " was not served";
  }
  peer.open("one too many");
  EXPECT_TRUE(peer.closed("one too many"));
  EXPECT_EQ(requestIds(), waiting);
  for (int i = 0; i < AudioControlService::kMaxConnections; ++i) {
    EXPECT_TRUE(peer.next("closed", QStringLiteral("t%1").arg(i), 0).isEmpty());
  }
  service->close();
  EXPECT_EQ(service->turnedAwayRequests(), 0);
}

// Of two connections between the service and one peer, dialled in opposite directions, the one
// dialled by the end with the lower certificate fingerprint is kept, whichever hello arrives
// first; when the other was ready first, it makes way (and its end is reported).
TEST_F(ControlChannelTest, OfConnectionsDialledBothWaysTheOneDialledByTheLowerFingerprintStays)
{
  Credentials lower = credentials("alpha");
  Credentials higher = credentials("beta");
  if (higher.fingerprint < lower.fingerprint) {
    std::swap(lower, higher);
  }
  struct Case
  {
    bool serviceIsLower;
    bool outgoingHelloFirst;
  };
  for (const Case test : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(
        QStringLiteral("the service's fingerprint is the %1; the hello on its %2 connection comes first")
            .arg(test.serviceIsLower ? "lower" : "higher", test.outgoingHelloFirst ? "outgoing" : "incoming")
            .toStdString());
    const Credentials &own = test.serviceIsLower ? lower : higher;
    const Credentials &other = test.serviceIsLower ? higher : lower;
    peers.clear();
    service->close();
    disconnections.clear();
    trust({other.fingerprint});
    ASSERT_EQ(service->listen(own.combined), QString());
    // The peer's two ends: one that the service dials, one that dials the service.
    ControlPeer &dialled = startListeningPeer(other, own.certificate);
    ControlPeer &dialling = startPeer(other);
    ASSERT_EQ(service->connectPeer(kPeerAddress, AudioControlService::kPort, own.combined), QString());
    ASSERT_FALSE(dialled.next("line", "in1").isEmpty());
    dialling.open("out");
    ASSERT_FALSE(dialling.next("line", "out").isEmpty());

    ControlPeer &first = test.outgoingHelloFirst ? dialled : dialling;
    ControlPeer &second = test.outgoingHelloFirst ? dialling : dialled;
    const QString firstConn = test.outgoingHelloFirst ? "in1" : "out";
    const QString secondConn = test.outgoingHelloFirst ? "out" : "in1";
    first.sendHello(firstConn);
    ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == 1; }));
    second.sendHello(secondConn);

    // The service dialled "in1": it stays when the service's fingerprint is the lower.
    ControlPeer &kept = test.serviceIsLower ? dialled : dialling;
    ControlPeer &cut = test.serviceIsLower ? dialling : dialled;
    const QString keptConn = test.serviceIsLower ? "in1" : "out";
    const QString cutConn = test.serviceIsLower ? "out" : "in1";
    EXPECT_TRUE(cut.closed(cutConn));
    pumpFor(100);
    EXPECT_TRUE(kept.next("closed", keptConn, 0).isEmpty());
    ASSERT_EQ(service->peers().size(), 1);
    EXPECT_TRUE(service->send(other.fingerprint, {{"type", "which"}}));
    EXPECT_FALSE(kept.next("line", keptConn).isEmpty());
    // The first to be ready was the one cut: its end was reported before the other took over.
    const bool swapped = (firstConn == cutConn);
    EXPECT_EQ(disconnections, swapped ? QStringList{other.fingerprint} : QStringList{});
  }
}

// Under attack-like load, a real peer over a slow link still gets in, a new one to pair and a
// trusted one alike, and a pairing request that waits for the person stays: connections that send
// nothing and connections that trickle their first handshake message one byte at a time arrive
// two a second each, so that one that has got nowhere stays among the four unproven ones for
// about a second, and the real peers' handshakes take longer than that over a link of 16 kbit/s.
TEST_F(ControlChannelTest, ARealPeerGetsInOverASlowLinkWhileConnectionsFloodIn)
{
  ASSERT_TRUE(m_namespaces.link({kServiceSide, QStringLiteral("tvc"), {"10.78.0.1/24"}},
                                {kPeerSide, QStringLiteral("tvd"), {"10.78.0.2/24"}}))
      << m_namespaces.error().toStdString();
  for (const auto &[side, device] : {std::pair{kServiceSide, "tvc"}, std::pair{kPeerSide, "tvd"}}) {
    const CommandResult slow = runCommand(
        QStringLiteral("tc"),
        {QStringLiteral("-n"), m_namespaces.name(side), QStringLiteral("qdisc"), QStringLiteral("add"),
         QStringLiteral("dev"), QString::fromLatin1(device), QStringLiteral("root"), QStringLiteral("tbf"),
         QStringLiteral("rate"), QStringLiteral("16kbit"), QStringLiteral("burst"), QStringLiteral("1540"),
         QStringLiteral("latency"), QStringLiteral("10s")});
    ASSERT_EQ(slow.exitCode, 0) << slow.err.toStdString();
  }
  trust({m_peerCredentials.fingerprint});
  listen();
  ControlPeer &waiting = startPeer(credentials("waiting"));
  waiting.open("request", QStringLiteral("10.77.0.%1").arg(kLastPeerHost));
  ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == 1; }));
  const QString waitingRequest = onlyPending().value("id").toString();

  ControlPeer &silent = startPeer(m_peerCredentials);
  ControlPeer &trickling = startPeer(m_peerCredentials);
  silent.command({{"op", "flood"},
                  {"kind", "silent"},
                  {"every", 500},
                  {"sources", QJsonArray{"10.77.0.3", "10.77.0.4", "10.77.0.5", "10.77.0.6"}}});
  trickling.command({{"op", "flood"},
                     {"kind", "trickle"},
                     {"every", 500},
                     {"sources", QJsonArray{"10.77.0.7", "10.77.0.8", "10.77.0.9", "10.77.0.10"}}});
  const auto stopFloods = qScopeGuard([&] {
    silent.command({{"op", "stopflood"}});
    trickling.command({{"op", "stopflood"}});
  });
  pumpFor(2000);

  const Credentials newcomerCredentials = credentials("newcomer");
  ControlPeer &newcomer = startPeer(newcomerCredentials, kPeerSide, QStringLiteral("10.78.0.1"));
  newcomer.waitUntilRunning();
  QElapsedTimer clock;
  clock.start();
  newcomer.open("slow", "10.78.0.2");
  ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == 2; }, 15000))
      << "the slow newcomer's request did not arrive";
  const qint64 requestAfter = clock.elapsed();
  QString newcomerRequest;
  for (const QVariant &request : service->pending()) {
    if (request.toMap().value("fingerprint").toString() == newcomerCredentials.fingerprint) {
      newcomerRequest = request.toMap().value("id").toString();
    }
  }
  service->approve(newcomerRequest, true);
  ASSERT_FALSE(newcomer.next("line", "slow", 15000).isEmpty()) << "no hello after the approval";
  newcomer.sendHello("slow", "Newcomer");
  ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == 1; }, 15000));

  ControlPeer &trusted = startPeer(m_peerCredentials, kPeerSide, QStringLiteral("10.78.0.1"));
  trusted.waitUntilRunning();
  clock.restart();
  trusted.open("slow", "10.78.0.2");
  ASSERT_FALSE(trusted.next("line", "slow", 15000).isEmpty()) << "the trusted peer was not served";
  const qint64 trustedAfter = clock.elapsed();
  trusted.sendHello("slow", "Trusted");
  ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == 2; }, 15000));

  EXPECT_EQ(onlyPending().value("id").toString(), waitingRequest);
  service->approve(waitingRequest, true);
  ASSERT_FALSE(waiting.next("line", "request").isEmpty());
  std::cout << "over the slow link under the flood: the request arrived after " << requestAfter
            << " ms, the trusted peer was served after " << trustedAfter << " ms\n";
}

TEST_F(ControlChannelTest, AConnectionThatShowsNoCertificateInTimeIsCutButAPairingRequestWaits)
{
  service->setHandshakeTimeout(500ms);
  listen();
  ControlPeer &silent = startPeer(m_peerCredentials);
  ControlPeer &stranger = startPeer(credentials("stranger"));
  QElapsedTimer clock;
  clock.start();
  silent.openSilent("a", "10.77.0.3");
  stranger.open("b");
  ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == 1; }));
  EXPECT_TRUE(silent.closed("a"));
  // A coarse timer may fire 5 % early.
  EXPECT_GE(clock.elapsed(), 450);
  // The request has shown its certificate: it waits for the person's answer.
  pumpFor(700);
  EXPECT_EQ(service->pending().size(), 1);
  EXPECT_TRUE(stranger.next("closed", "b", 0).isEmpty());
}

// Waits until the system holds no established connection to the control port any more: the
// peer's close (or its reset, when it left unread data behind) has arrived. The event loop does
// not run meanwhile.
bool waitUntilNoConnectionIsEstablished(int milliseconds = 5000)
{
  const QDeadlineTimer deadline(milliseconds);
  const QByteArray localPort =
      QStringLiteral(":%1").arg(AudioControlService::kPort, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
  while (!deadline.hasExpired()) {
    bool established = false;
    // The test's thread, not the whole process, is in the service's namespace.
    for (const char *table : {"/proc/thread-self/net/tcp", "/proc/thread-self/net/tcp6"}) {
      QFile file(QString::fromLatin1(table));
      if (!file.open(QIODevice::ReadOnly)) {
        continue;
      }
      for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        established =
            established || (fields.size() > 3 && fields[1].endsWith(localPort) && fields[3] == "01");
      }
    }
    if (!established) {
      return true;
    }
    QThread::msleep(5);
  }
  return false;
}

TEST_F(ControlChannelTest, APeerThatLeavesWhileItsPairingRequestWaitsTakesTheRequestAlong)
{
  listen();
  ControlPeer &peer = startPeer(m_peerCredentials);
  peer.open("a");
  ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == 1; }));
  const QString id = onlyPending().value("id").toString();
  peer.run({{"op", "close"}, {"conn", "a"}});
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(pumpUntil([&] { return service->pending().isEmpty(); }, 1000));
  service->approve(id, true);
  EXPECT_TRUE(AudioControlService::trustedPeers().isEmpty());
  EXPECT_TRUE(disconnections.isEmpty());

  // Answered before the service has had a chance to see the close: still nothing is trusted.
  peer.open("b");
  ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == 1; }));
  const QString second = onlyPending().value("id").toString();
  peer.command({{"op", "close"}, {"conn", "b"}});
  ASSERT_FALSE(peer.nextWithoutEventLoop("closed", "b").isEmpty());
  ASSERT_TRUE(waitUntilNoConnectionIsEstablished());
  service->approve(second, true);
  EXPECT_TRUE(AudioControlService::trustedPeers().isEmpty());
  EXPECT_TRUE(service->pending().isEmpty());
  EXPECT_TRUE(service->peers().isEmpty());
}

TEST_F(ControlChannelTest, SixteenConnectionsAreTheLimit)
{
  ControlPeer &listener = startListeningPeer(m_peerCredentials, m_serviceCredentials.certificate);
  for (int i = 0; i < AudioControlService::kMaxConnections; ++i) {
    ASSERT_EQ(service->connectPeer(kPeerAddress, AudioControlService::kPort, m_serviceCredentials.combined),
              QString());
  }
  EXPECT_EQ(service->connectPeer(kPeerAddress, AudioControlService::kPort, m_serviceCredentials.combined),
            "peerLimit");
  ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == AudioControlService::kMaxConnections; }));
  trust({m_peerCredentials.fingerprint});
  listen();
  ControlPeer &peer = startPeer(m_peerCredentials);
  peer.open("seventeenth");
  EXPECT_TRUE(peer.closed("seventeenth"));
  service->close();
  EXPECT_TRUE(service->pending().isEmpty());
  EXPECT_TRUE(listener.closed("in1"));
}

TEST_F(ControlChannelTest, AForgottenPeerIsCutOffAndMustPairAgain)
{
  trust({m_peerCredentials.fingerprint, "f00d"});
  listen();
  ControlPeer &peer = startPeer(m_peerCredentials);
  openReady(peer, "a");
  EXPECT_TRUE(service->forget(m_peerCredentials.fingerprint));
  EXPECT_TRUE(peer.closed("a"));
  EXPECT_EQ(disconnections, QStringList{m_peerCredentials.fingerprint});
  EXPECT_EQ(AudioControlService::trustedPeers(), QStringList{"f00d"});
  EXPECT_FALSE(service->forget(m_peerCredentials.fingerprint));
  peer.open("b");
  ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == 1; }));
  EXPECT_EQ(onlyPending().value("fingerprint").toString(), m_peerCredentials.fingerprint);
  // Forgetting a peer that waits for pairing ends its request too.
  EXPECT_TRUE(service->forget(m_peerCredentials.fingerprint));
  EXPECT_TRUE(peer.closed("b"));
  EXPECT_TRUE(service->pending().isEmpty());
}

TEST_F(ControlChannelTest, EveryPeerCertificateIsJudged)
{
  listen();
  // A leaf signed by an unknown authority that sends its root along: the TLS layer reports only
  // "self-signed certificate in chain", which alone is tolerated; the leaf is not self-signed.
  const Credentials leaf = credentials("leaf");
  trust({leaf.fingerprint});
  ControlPeer &peer = startPeer(leaf);
  peer.open("a");
  EXPECT_TRUE(peer.closed("a"));
  EXPECT_TRUE(service->pending().isEmpty());
  EXPECT_TRUE(service->peers().isEmpty());
}

TEST_F(ControlChannelTest, TheCertificateJudgmentTable)
{
  const QString rsa2048 = m_settings.path("rsa2048.pem");
  brimlock::generatePemSelfSignedCert(rsa2048, 2048);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Case
  {
    QString file;
    QDateTime at;
    bool acceptable;
  };
  const Case cases[] = {
      {rsa2048, now, true},
      {m_peerCredentials.certificate, now, true},
      {credentials("rsa1024").certificate, now, false},
      {credentials("ec224").certificate, now, false},
      {credentials("leaf").certificate, now, false},
      {rsa2048, now.addDays(-1), false},
      {rsa2048, now.addDays(366), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.toStdString() + " at " + c.at.toString(Qt::ISODate).toStdString());
    const auto certificates = QSslCertificate::fromPath(c.file);
    ASSERT_FALSE(certificates.isEmpty());
    EXPECT_EQ(brimlock::audio::isAcceptablePeerCertificate(certificates.first(), c.at), c.acceptable);
  }
  EXPECT_FALSE(brimlock::audio::isAcceptablePeerCertificate(QSslCertificate(), now));
  // The program's own certificate file (key first) is a usable identity.
  EXPECT_EQ(service->listen(rsa2048), QString());
}

TEST_F(ControlChannelTest, AnOutgoingConnectionPairsThroughTheSameApproval)
{
  ControlPeer &listener = startListeningPeer(m_peerCredentials, m_serviceCredentials.certificate);
  ASSERT_EQ(service->connectPeer(kPeerAddress, AudioControlService::kPort, m_serviceCredentials.combined),
            QString());
  ASSERT_TRUE(pumpUntil([&] { return service->pending().size() == 1; }));
  EXPECT_EQ(onlyPending().value("fingerprint").toString(), m_peerCredentials.fingerprint);
  service->approve(onlyPending().value("id").toString(), true);
  const QJsonObject tls = listener.next("tls", "in1");
  EXPECT_EQ(tls.value("fingerprint").toString(), m_serviceCredentials.fingerprint);
  EXPECT_FALSE(listener.next("line", "in1").isEmpty());
  listener.sendHello("in1", "Laptop");
  ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == 1; }));
  const QVariantMap entry = service->peers().first().toMap();
  EXPECT_EQ(entry.value("host").toString(), kPeerAddress);
  EXPECT_EQ(entry.value("localAddress").toString(), kServiceAddress);
  EXPECT_EQ(entry.value("name").toString(), "Laptop");
}

TEST_F(ControlChannelTest, ConnectPeerTakesOnlyPermittedAddressesWithALocalEthernetOrWifiSubnet)
{
  // A tunnel whose subnet would hold 10.99.0.2: it is no Ethernet or Wi-Fi interface.
  ASSERT_TRUE(m_namespaces.ip(kServiceSide, {"tuntap", "add", "dev", "tvtun", "mode", "tun"}));
  ASSERT_TRUE(m_namespaces.ip(kServiceSide, {"address", "add", "10.99.0.1/24", "dev", "tvtun"}));
  ASSERT_TRUE(m_namespaces.ip(kServiceSide, {"link", "set", "tvtun", "up"}));
  const QString certificate = m_serviceCredentials.combined;
  const struct
  {
    const char *host;
    quint16 port;
    const char *result;
  } cases[] = {
      {"10.77.0.2", 0, "invalidAddress"},
      {"peer.example", 24801, "invalidAddress"},
      {"127.0.0.1", 24801, "invalidAddress"},
      {"::1", 24801, "invalidAddress"},
      {"8.8.8.8", 24801, "invalidAddress"},
      {"224.0.0.251", 24801, "invalidAddress"},
      {"192.168.1.20", 24801, "invalidAddress"},
      {"10.99.0.2", 24801, "invalidAddress"},
      {"10.77.0.9", 24801, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(service->connectPeer(c.host, c.port, certificate), QString::fromLatin1(c.result));
  }
  EXPECT_EQ(service->connectPeer("10.77.0.2", 24801, m_settings.path("missing.pem")),
            "certificateUnavailable");
}

TEST_F(ControlChannelTest, TheAddressRules)
{
  const struct
  {
    const char *address;
    bool allowed;
  } peers[] = {
      {"10.1.2.3", true},       {"172.16.0.1", true},        {"172.32.0.1", false},
      {"192.168.5.5", true},    {"169.254.1.1", true},       {"::ffff:192.168.1.2", true},
      {"127.0.0.1", false},     {"::ffff:127.0.0.1", false}, {"::1", false},
      {"0.0.0.0", false},       {"224.0.0.251", false},      {"8.8.8.8", false},
      {"fe80::1", true},        {"fd00::1", true},           {"ff02::1", false},
      {"2001:db8:77::5", true}, {"2001:db8:78::5", false},
  };
  for (const auto &c : peers) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(PeerAddresses::isAllowedPeer(QHostAddress(QString::fromLatin1(c.address))), c.allowed);
  }
  EXPECT_FALSE(PeerAddresses::isAllowedPeer(QHostAddress()));
  // The veth end counts as Ethernet; loopback never does.
  EXPECT_TRUE(PeerAddresses::isLocalInterfaceAddress(QHostAddress(kServiceAddress)));
  EXPECT_TRUE(PeerAddresses::isLocalInterfaceAddress(QHostAddress("::ffff:10.77.0.1")));
  EXPECT_FALSE(PeerAddresses::isLocalInterfaceAddress(QHostAddress("127.0.0.1")));
  EXPECT_FALSE(PeerAddresses::isLocalInterfaceAddress(QHostAddress(kPeerAddress)));
}

TEST_F(ControlChannelTest, IncomingConnectionsOverLoopbackAreClosedAtOnce)
{
  trust({m_peerCredentials.fingerprint});
  listen();
  ControlPeer &peer = startPeer(m_peerCredentials, kServiceSide, "127.0.0.1");
  peer.open("a", "127.0.0.1");
  EXPECT_TRUE(peer.closed("a"));
  EXPECT_EQ(changes, 0);
}

TEST_F(ControlChannelTest, ListenNeedsAUsableCertificateAndIsIdempotent)
{
  EXPECT_EQ(service->listen(m_settings.path("missing.pem")), "certificateUnavailable");
  EXPECT_EQ(service->listen(m_serviceCredentials.certificate), "certificateUnavailable");
  EXPECT_EQ(service->listen(m_serviceCredentials.key), "certificateUnavailable");
  EXPECT_EQ(service->listen(m_serviceCredentials.combined), QString());
  EXPECT_EQ(service->listen(m_settings.path("missing.pem")), QString());
  AudioControlService second;
  EXPECT_EQ(second.listen(m_serviceCredentials.combined), "listenFailed");
}

} // namespace
} // namespace control_test
