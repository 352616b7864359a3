// Audio session managers back to back on the simulated audio system: each one's outgoing
// messages are delivered, queued as a network would, to the `handle` of the manager they are
// addressed to. Requests, consent, refusals, expiry, mute and resume, and the clock exchange of
// a reference peer.

#include "gui/audio/AudioSessionManager.h"
#include "AudioSystemFixture.h"
#include "gui/audio/session/SessionText.h"

#include "apps/gui/GuiTestSupport.h"
#include "net/SecureUtils.h"
#include "settings/Settings.h"

#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace audio_test {
namespace {

using brimlock::audio::AudioError;
using brimlock::audio::AudioRole;
using brimlock::audio::AudioSessionManager;
using brimlock::audio::AudioStatus;
using brimlock::audio::toText;

const QString kA = QString(64, 'a');
const QString kB = QString(64, 'b');
const QString kC = QString(64, 'c');

struct Sent
{
  QString from;
  QString to;
  QJsonObject message;
  QString type() const { return message.value("type").toString(); }
  QString sessionId() const { return message.value("sessionId").toString(); }
};

struct Status
{
  QString role;
  QString status;
  QString error;
  bool operator==(const Status &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Status &s)
{
  return out << s.role.toStdString() << "/" << s.status.toStdString() << "/" << s.error.toStdString();
}

// One computer: its manager, the peers its control channel lists and its driver inventory.
struct Computer
{
  QString id;
  std::unique_ptr<AudioSessionManager> manager;
  QVariantMap driver;
  std::vector<Status> statuses;
  int changes = 0;
};

class SessionPeers : public AudioSystemTest
{
protected:
  static void SetUpTestSuite()
  {
    certificateDir = new QTemporaryDir;
    certificate = certificateDir->filePath("tolvane.pem");
    brimlock::generatePemSelfSignedCert(certificate, 2048);
    fingerprint = QString::fromLatin1(brimlock::readPemCertificate(certificate).sha256.toHex());
  }
  static void TearDownTestSuite()
  {
    delete certificateDir;
    certificateDir = nullptr;
  }

  SessionPeers()
  {
    EXPECT_TRUE(settings.isValid());
    settings.setUp("tolvane_gui_audio_tests");
    Settings::setValue(Settings::Security::Certificate, certificate);
    HostClock::reset();
    SimulatedAudioSystem::setMicrophonePermission(sys::AVAuthorizationStatus::Authorized);
    for (const QString &id : {kA, kB, kC})
      add(id);
  }
  ~SessionPeers() override
  {
    // Destroyed here, while the simulated audio system still exists; what their stops send and
    // report goes nowhere.
    for (auto &[id, computer] : computers)
      QObject::disconnect(computer.manager.get(), nullptr, nullptr, nullptr);
    computers.clear();
    settings.tearDown();
  }

  void add(const QString &id)
  {
    Computer &computer = computers[id];
    computer.id = id;
    computer.manager = std::make_unique<AudioSessionManager>();
    computer.driver = {{"installed", true}, {"outputId", kBridgeUid}};
    AudioSessionManager *manager = computer.manager.get();
    QObject::connect(manager, &AudioSessionManager::statusChanged, manager,
                     [this, id](AudioRole role, AudioStatus status, AudioError error) {
                       computers[id].statuses.push_back({toText(role), toText(status), toText(error)});
                     });
    QObject::connect(manager, &AudioSessionManager::changed, manager,
                     [this, id] { ++computers[id].changes; });
    QObject::connect(manager, &AudioSessionManager::outgoing, manager,
                     [this, id](const QString &to, const QJsonObject &message) { deliver(id, to, message); });
  }

  // What the control channel of `to` would list about `from`.
  QVariantMap peerEntry(const QString &id) const
  {
    return {{"id", id}, {"host", "127.0.0.1"}, {"localAddress", "127.0.0.1"}, {"fingerprint", fingerprint}};
  }
  // Every other computer is connected to every computer.
  QVariantList peersOf(const QString &id) const
  {
    QVariantList peers;
    for (const auto &[other, computer] : computers)
      if (other != id && !unreachable.count(other))
        peers.append(peerEntry(other));
    return peers;
  }

  void deliver(const QString &from, const QString &to, QJsonObject message)
  {
    if (rewrite)
      rewrite(from, message);
    sent.push_back({from, to, message});
    if (dropped.count(message.value("type").toString()) || !computers.count(to))
      return;
    QPointer<AudioSessionManager> target = computers[to].manager.get();
    QMetaObject::invokeMethod(
        target,
        [this, target, from, to, message] {
          if (target)
            target->handle(from, message, peersOf(to), computers[to].driver);
        },
        Qt::QueuedConnection);
  }

  AudioSessionManager &manager(const QString &id) { return *computers[id].manager; }
  std::vector<Status> &statuses(const QString &id) { return computers[id].statuses; }

  QVariantMap startParameters(const QStringList &recipients, const QString &mode = "headphones",
                              const QString &referencePeerId = {}, const QString &referenceDeviceId = {})
  {
    return {{"recipientIds", recipients},
            {"mode", mode},
            {"referencePeerId", referencePeerId},
            {"referenceDeviceId", referenceDeviceId},
            {"sourceId", "BuiltInMicrophoneDevice"},
            {"certificatePath", certificate},
            {"peers", peersOf(kA)}};
  }

  std::vector<Sent> sentOf(const QString &type, const QString &from = {}) const
  {
    std::vector<Sent> found;
    for (const Sent &s : sent)
      if (s.type() == type && (from.isEmpty() || s.from == from))
        found.push_back(s);
    return found;
  }
  bool waitForSent(const QString &type, const QString &from, std::size_t count = 1)
  {
    return waitFor([&] { return sentOf(type, from).size() >= count; }, 10000);
  }
  // Lets every queued delivery arrive.
  void settle() { pumpFor(100); }

  // The request from `from` that `to` lists, after waiting for it.
  QVariantMap waitForPending(const QString &to)
  {
    if (!waitFor([&] { return !manager(to).pending().isEmpty(); }, 10000))
      return {};
    return manager(to).pending().first().toMap();
  }

  // A started source A whose request B has accepted.
  QString acceptedSession(const QVariantMap &parameters, const QString &referenceDeviceId = {})
  {
    EXPECT_EQ(toText(manager(kA).start(parameters)), "");
    const QString id = waitForPending(kB).value("id").toString();
    manager(kB).approve(id, true, referenceDeviceId);
    EXPECT_TRUE(waitForSent("acceptAudio", kB));
    settle();
    return id;
  }

  bool reportedIdleWith(const QString &id, const QString &error)
  {
    return waitFor(
        [&] {
          for (const Status &s : statuses(id))
            if (s == Status{"source", "idle", error})
              return true;
          return false;
        },
        10000);
  }

  // The errors a computer reported, in order; one end reports every role with the same error,
  // and such a run counts once.
  QStringList errorsOf(const QString &id)
  {
    QStringList errors;
    for (const Status &s : statuses(id))
      if (!s.error.isEmpty() && (errors.isEmpty() || errors.last() != s.error))
        errors.append(s.error);
    return errors;
  }

  // Lets simulated time pass in cycles of at most 100 ms of one device (each cycle moves the host clock), so
  // that a worker using that device keeps hearing from it.
  void runCycles(SimulatedAudioSystem::ObjectID device, bool input, std::uint64_t milliseconds)
  {
    const std::uint32_t cycleMs = milliseconds < 100 ? static_cast<std::uint32_t>(milliseconds) : 100;
    for (std::uint64_t done = 0; done < milliseconds; done += cycleMs) {
      if (input)
        SimulatedAudioSystem::capture(device, cycleMs * 48);
      else
        SimulatedAudioSystem::play(device, cycleMs * 48);
      pumpFor(5);
    }
  }

  static inline QTemporaryDir *certificateDir = nullptr;
  static inline QString certificate;
  static inline QString fingerprint;

  TemporarySettings settings;
  std::map<QString, Computer> computers;
  std::vector<Sent> sent;
  // Message types the network loses, and computers no channel lists.
  std::set<QString> dropped;
  std::set<QString> unreachable;
  // Changes each message on its way, before it is recorded.
  std::function<void(const QString &from, QJsonObject &message)> rewrite;
};

// The recipients a source lists, as "id state reason" texts with the id's first letter only.
QStringList recipientsOf(const AudioSessionManager &manager)
{
  QStringList shown;
  for (const QVariant &entry : manager.recipients()) {
    const QVariantMap recipient = entry.toMap();
    shown.append(QStringList{recipient.value("id").toString().left(1), recipient.value("state").toString(),
                             recipient.value("reason").toString()}
                     .join(' ')
                     .trimmed());
  }
  return shown;
}

// A description the media machinery turns down although the session's own checks pass it: the
// same description without its ICE credentials.
void spoilDescription(QJsonObject &message)
{
  QString kept;
  for (const QString &line : message.value("sdp").toString().split("\r\n", Qt::SkipEmptyParts))
    if (!line.startsWith("a=ice-ufrag:") && !line.startsWith("a=ice-pwd:"))
      kept += line + "\r\n";
  message.insert("sdp", kept);
}

TEST_F(SessionPeers, StartRefusesUnusableParametersAndSendsNothing)
{
  struct Case
  {
    const char *what;
    QVariantMap parameters;
    QString error;
  };
  QVariantMap unknownPeer = startParameters({kB});
  unknownPeer["peers"] = QVariantList{peerEntry(kC)};
  QVariantMap noPeers = startParameters({kB});
  noPeers.remove("peers");
  QStringList nine;
  for (int i = 0; i < 9; ++i)
    nine.append(kB);
  const Case cases[] = {
      {"no recipients", startParameters({}), "noRecipients"},
      {"nine recipients, duplicates counted", startParameters(nine), "tooManyRecipients"},
      {"speakerphone without reference", startParameters({kB}, "speakerphone"), "referenceUnavailable"},
      {"recipient not connected", unknownPeer, "peerUnavailable"},
      {"reference peer not connected", startParameters({kB}, "speakerphone", QString(64, 'd')),
       "peerUnavailable"},
      {"no peer list", noPeers, "peerUnavailable"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(toText(manager(kA).start(c.parameters)), c.error) << c.what;
  settle();
  EXPECT_TRUE(sent.empty());

  EXPECT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
  EXPECT_EQ(toText(manager(kA).start(startParameters({kC}))), "stopBeforeConfigure");
  settle();
  ASSERT_EQ(sentOf("requestAudio").size(), 1u);
  EXPECT_EQ(sentOf("requestAudio")[0].to, kB);
}

TEST_F(SessionPeers, EightRecipientsAndASeparateReferencePeerGetNineRequests)
{
  QVariantMap parameters = startParameters({}, "speakerphone", kC);
  QStringList recipients;
  QVariantList peers{peerEntry(kC)};
  for (int i = 0; i < 8; ++i) {
    recipients.append(QString(63, 'e') + QString::number(i));
    peers.append(peerEntry(recipients.last()));
  }
  parameters["recipientIds"] = recipients;
  parameters["peers"] = peers;
  ASSERT_EQ(toText(manager(kA).start(parameters)), "");
  const std::vector<Sent> requests = sentOf("requestAudio");
  ASSERT_EQ(requests.size(), 9u);
  std::set<QString> ids;
  for (const Sent &r : requests) {
    ids.insert(r.sessionId());
    const bool reference = r.to == kC;
    EXPECT_EQ(r.message.value("voice").toBool(), !reference);
    EXPECT_EQ(r.message.value("reference").toBool(), reference);
    // A random UUID without braces.
    EXPECT_EQ(r.sessionId().size(), 36);
    EXPECT_FALSE(r.sessionId().contains('{'));
  }
  EXPECT_EQ(ids.size(), 9u);
}

TEST_F(SessionPeers, ConsentListsTheRequestAndAcceptanceAnswersIt)
{
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB}, "speakerphone", kB))), "");
  EXPECT_EQ(statuses(kA).back(), (Status{"source", "starting", ""}));
  const QVariantMap request = waitForPending(kB);
  ASSERT_FALSE(request.isEmpty());
  EXPECT_EQ(request.value("peerId").toString(), kA);
  EXPECT_EQ(request.value("name").toString(), kA.left(12));
  EXPECT_EQ(request.value("host").toString(), "127.0.0.1");
  EXPECT_EQ(request.value("fingerprint").toString(), fingerprint);
  EXPECT_EQ(request.value("kind").toString(), "microphoneAndReference");
  EXPECT_EQ(request.value("outputId").toString(), "");
  EXPECT_EQ(computers[kB].changes, 1);

  // Another peer's answer and unknown ids change nothing.
  manager(kB).approve("not-a-session-of-this-table", true, {});
  manager(kC).approve(request.value("id").toString(), true, {});
  settle();
  EXPECT_TRUE(sentOf("acceptAudio").empty());

  manager(kB).approve(request.value("id").toString(), true, "BuiltInSpeakerDevice");
  EXPECT_TRUE(manager(kB).pending().isEmpty());
  ASSERT_TRUE(waitForSent("acceptAudio", kB));
  // The source answers with its media offer; the recipient answers the offer.
  ASSERT_TRUE(waitForSent("sdp", kA));
  EXPECT_EQ(sentOf("sdp", kA)[0].message.value("sdpType").toString(), "offer");
  EXPECT_EQ(sentOf("sdp", kA)[0].sessionId(), request.value("id").toString());
  ASSERT_TRUE(waitForSent("sdp", kB));
  EXPECT_EQ(sentOf("sdp", kB)[0].message.value("sdpType").toString(), "answer");

  // A second answer to the same request does nothing.
  const std::size_t before = sent.size();
  manager(kB).approve(request.value("id").toString(), false, {});
  EXPECT_EQ(sent.size(), before);
}

TEST_F(SessionPeers, RefusalEndsTheSourceOfItsOnlyRecipient)
{
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
  const QVariantMap request = waitForPending(kB);
  EXPECT_EQ(request.value("kind").toString(), "microphone");
  manager(kB).approve(request.value("id").toString(), false, {});
  EXPECT_TRUE(manager(kB).pending().isEmpty());
  ASSERT_TRUE(waitForSent("rejectAudio", kB));
  EXPECT_FALSE(sentOf("rejectAudio", kB)[0].message.contains("error"));
  // The source has nothing left, and the person who started it learns why it ended.
  ASSERT_TRUE(reportedIdleWith(kA, "requestRejected"));
  EXPECT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
}

// Whatever a recipient gives as its reason for refusing ends the share of its only voice
// recipient with that reason; a recipient that stops without one ends it as unavailable; while
// another recipient is left, the share goes on.
TEST_F(SessionPeers, TheLastVoiceRecipientsRefusalEndsTheShareWithItsReason)
{
  struct Case
  {
    const char *type;
    const char *error; // nullptr: no "error" at all
    const char *reported;
  };
  for (const Case &test :
       {Case{"rejectAudio", "driverNotInstalled", "driverNotInstalled"},
        Case{"rejectAudio", "receiverBusy", "receiverBusy"},
        Case{"rejectAudio", "outputStartFailed", "outputStartFailed"},
        Case{"rejectAudio", nullptr, "requestRejected"}, Case{"rejectAudio", "", "requestRejected"},
        Case{"stopAudio", nullptr, "peerUnavailable"}, Case{"stopAudio", "", "peerUnavailable"},
        Case{"stopAudio", "inputUnavailable", "inputUnavailable"}}) {
    SCOPED_TRACE(std::string(test.type) + " " + (test.error ? test.error : "without error"));
    // What the recipients do of their own is left out: only the scripted answers arrive.
    dropped = {"acceptAudio", "rejectAudio", "stopAudio"};
    statuses(kA).clear();
    ASSERT_EQ(toText(manager(kA).start(startParameters({kB, kC}))), "");
    ASSERT_TRUE(waitForSent("requestAudio", kA, 2));
    const auto sessionOf = [this](const QString &recipient) {
      for (const Sent &s : sentOf("requestAudio", kA))
        if (s.to == recipient)
          return s.sessionId();
      return QString();
    };
    const auto answer = [&](const QString &from) {
      QJsonObject message{{"type", test.type}, {"sessionId", sessionOf(from)}};
      if (test.error)
        message.insert("error", test.error);
      manager(kA).handle(from, message, peersOf(kA), computers[kA].driver);
    };
    answer(kC);
    for (const Status &s : statuses(kA))
      EXPECT_NE(s.status, "idle") << "one recipient is left: " << s;
    answer(kB);
    const auto lastOfSource = std::find_if(statuses(kA).rbegin(), statuses(kA).rend(),
                                           [](const Status &s) { return s.role == "source"; });
    ASSERT_NE(lastOfSource, statuses(kA).rend());
    EXPECT_EQ(*lastOfSource, (Status{"source", "idle", test.reported}));
    manager(kB).stop();
    manager(kC).stop();
    sent.clear();
    dropped.clear();
    settle();
  }
}

TEST_F(SessionPeers, BusyAndDriverMissingRequestsAreRefusedAtOnce)
{
  // C already asks B for its voice: any further voice request to B is busy, while consent waits.
  ASSERT_EQ(toText(manager(kC).start(startParameters({kB}))), "");
  ASSERT_FALSE(waitForPending(kB).isEmpty());
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB}, "speakerphone", kB))), "");
  ASSERT_TRUE(waitForSent("rejectAudio", kB));
  EXPECT_EQ(sentOf("rejectAudio", kB)[0].to, kA);
  EXPECT_EQ(sentOf("rejectAudio", kB)[0].message.value("error").toString(), "receiverBusy");
  // The reference peer refused: the source ends and says why.
  EXPECT_TRUE(reportedIdleWith(kA, "receiverBusy"));
  EXPECT_EQ(manager(kB).pending().size(), 1);

  // Without the driver B can play nothing; it can still send its speaker playback.
  sent.clear();
  manager(kC).stop();
  settle();
  EXPECT_TRUE(manager(kB).pending().isEmpty());
  computers[kB].driver["installed"] = false;
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB}, "speakerphone", kB))), "");
  ASSERT_TRUE(waitForSent("rejectAudio", kB));
  EXPECT_EQ(sentOf("rejectAudio", kB)[0].message.value("error").toString(), "driverNotInstalled");
  EXPECT_TRUE(reportedIdleWith(kA, "driverNotInstalled"));
  EXPECT_TRUE(manager(kB).pending().isEmpty());

  ASSERT_EQ(toText(manager(kA).start(startParameters({kC}, "speakerphone", kB))), "");
  const QVariantMap request = waitForPending(kB);
  EXPECT_EQ(request.value("kind").toString(), "reference");
}

TEST_F(SessionPeers, UnusableRequestsAreDroppedWithoutReply)
{
  struct Case
  {
    const char *what;
    QString from;
    QJsonObject message;
    bool listed;
  };
  const auto request = [](const QString &id, const QJsonValue &voice, const QString &outputId = {}) {
    return QJsonObject{{"type", "requestAudio"}, {"sessionId", id}, {"voice", voice}, {"outputId", outputId}};
  };
  const Case cases[] = {
      {"id of 15 units", kA, request(QString(15, 's'), true), false},
      {"id of 65 units", kA, request(QString(65, 's'), true), false},
      {"id of a number", kA,
       QJsonObject{{"type", "requestAudio"}, {"sessionId", 1234567890123456789.0}, {"voice", true}}, false},
      {"no stream asked for", kA, request(QString(16, 's'), false), false},
      {"voice not a bool", kA, request(QString(16, 's'), "true"), false},
      {"output name too long", kA, request(QString(16, 's'), true, QString(1025, 'o')), false},
      {"peer not connected", QString(64, 'f'), request(QString(16, 's'), true), false},
      {"id of 16 units", kA, request(QString(16, 's'), true), true},
      {"id of 64 units", kA, request(QString(64, 's'), true), true},
  };
  for (const Case &c : cases) {
    const QString sessionId = c.message.value("sessionId").toString();
    manager(kB).handle(c.from, c.message, peersOf(kB), computers[kB].driver);
    const QVariantList pending = manager(kB).pending();
    EXPECT_EQ(pending.size(), c.listed ? 1 : 0) << c.what;
    if (c.listed) {
      EXPECT_EQ(pending.first().toMap().value("id").toString(), sessionId) << c.what;
      manager(kB).approve(sessionId, false, {});
    }
  }
  settle();
  for (const Sent &s : sent)
    EXPECT_TRUE(s.type() == "rejectAudio" && !s.message.contains("error")) << s.type().toStdString();
}

TEST_F(SessionPeers, MessagesCountOnlyFromTheSessionsOwnPeerAndAfterAcceptance)
{
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
  const QString id = waitForPending(kB).value("id").toString();
  ASSERT_FALSE(id.isEmpty());
  // Before acceptance: a mute, an offer and a ping are ignored; so is another peer's stop.
  for (const char *type : {"muteAudio", "sdp", "clockPing"})
    manager(kB).handle(kA, {{"type", type}, {"sessionId", id}, {"sdp", "x"}, {"t0", "1"}}, peersOf(kB),
                       computers[kB].driver);
  manager(kB).handle(kC, {{"type", "stopAudio"}, {"sessionId", id}}, peersOf(kB), computers[kB].driver);
  // A second request for the same id, whoever sends it, is ignored.
  manager(kB).handle(kC, {{"type", "requestAudio"}, {"sessionId", id}, {"reference", true}}, peersOf(kB),
                     computers[kB].driver);
  settle();
  EXPECT_EQ(manager(kB).pending().size(), 1);
  EXPECT_TRUE(sentOf("clockPong").empty());
  EXPECT_TRUE(sentOf("rejectAudio").empty());
  EXPECT_TRUE(statuses(kB).empty());
}

TEST_F(SessionPeers, AWithdrawnRequestEndsOnlyItself)
{
  // B shares its own microphone with C, whose consent is still pending.
  QVariantMap parameters = startParameters({kC});
  parameters["peers"] = peersOf(kB);
  ASSERT_EQ(toText(manager(kB).start(parameters)), "");
  ASSERT_FALSE(waitForPending(kC).isEmpty());
  // A asks B and withdraws before B's user answers.
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
  ASSERT_EQ(manager(kB).pending().size(), 0);
  ASSERT_FALSE(waitForPending(kB).isEmpty());
  statuses(kB).clear();
  manager(kA).stop();
  ASSERT_TRUE(waitFor([&] { return manager(kB).pending().isEmpty(); }, 10000));
  settle();
  // B's own session goes on: nothing stopped, nothing reported idle.
  EXPECT_TRUE(sentOf("stopAudio", kB).empty());
  for (const Status &s : statuses(kB))
    EXPECT_NE(s.status, "idle") << s;
  EXPECT_EQ(toText(manager(kB).start(parameters)), "stopBeforeConfigure");
}

TEST_F(SessionPeers, UnansweredRequestsExpireAfterSixtySeconds)
{
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
  ASSERT_FALSE(waitForPending(kB).isEmpty());
  runCycles(microphone, true, 60'000);
  // Exactly 60 s is not over the limit: two ticks pass and the request stays.
  pumpFor(2200);
  EXPECT_EQ(manager(kB).pending().size(), 1);
  runCycles(microphone, true, 100);
  ASSERT_TRUE(waitFor([&] { return manager(kB).pending().isEmpty(); }, 5000));
  // The source's row expired too, and with it its last voice recipient: it stops, and says that
  // the request was not accepted.
  ASSERT_TRUE(reportedIdleWith(kA, "requestRejected"));
  EXPECT_EQ(errorsOf(kA), QStringList{"requestRejected"});
  EXPECT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
  // The recipient only withdrew the request.
  EXPECT_TRUE(errorsOf(kB).empty());
}

TEST_F(SessionPeers, AnAcceptedSessionThatNeverConnectsExpiresAfterFifteenSeconds)
{
  // The handshake is lost on the way, and what A does about it does not reach B.
  dropped = {"sdp", "candidate", "stopAudio"};
  // B is only A's reference peer: its accepted row runs the speaker capture, and is critical.
  ASSERT_EQ(toText(manager(kA).start(startParameters({kC}, "speakerphone", kB))), "");
  const QVariantMap request = waitForPending(kB);
  ASSERT_EQ(request.value("kind").toString(), "reference");
  manager(kB).approve(request.value("id").toString(), true, "BuiltInSpeakerDevice");
  ASSERT_TRUE(waitForSent("acceptAudio", kB));
  // A's microphone is silent meanwhile, and A fails; only B's speakers keep playing.
  runCycles(speakers, false, 15'000);
  pumpFor(1200);
  EXPECT_TRUE(errorsOf(kB).empty()) << errorsOf(kB).join(" ").toStdString();
  runCycles(speakers, false, 100);
  // Everything on B stops as a failed handshake.
  ASSERT_TRUE(reportedIdleWith(kB, "handshakeFailed"));
  EXPECT_EQ(errorsOf(kB), QStringList{"handshakeFailed"});
  ASSERT_FALSE(sentOf("stopAudio", kB).empty());
}

TEST_F(SessionPeers, StopOnACriticalRowStopsTheRecipientWithTheMessagesError)
{
  const QString id = acceptedSession(startParameters({kB}));
  statuses(kB).clear();
  manager(kB).handle(kA, {{"type", "stopAudio"}, {"sessionId", id}, {"error", "inputUnavailable"}},
                     peersOf(kB), computers[kB].driver);
  const std::vector<Status> expected{{"source", "idle", "inputUnavailable"},
                                     {"receiver", "idle", "inputUnavailable"},
                                     {"reference", "idle", "inputUnavailable"},
                                     {"source", "idle", "inputUnavailable"}};
  EXPECT_EQ(statuses(kB), expected);
  // B's stop withdrew its row from A, which had no other recipient: the other computer is gone.
  ASSERT_TRUE(reportedIdleWith(kA, "peerUnavailable"));
}

TEST_F(SessionPeers, ASourceOutlivesOneOfTwoLostRecipients)
{
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB, kC}))), "");
  settle();
  manager(kA).peerDisconnected(kB);
  for (const Status &s : statuses(kA))
    EXPECT_NE(s.status, "idle") << s;
  EXPECT_EQ(toText(manager(kA).start(startParameters({kB}))), "stopBeforeConfigure");
  manager(kA).peerDisconnected(kC);
  EXPECT_TRUE(reportedIdleWith(kA, "peerUnavailable"));
  EXPECT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
}

// However a share ends by itself, no report shows the source's roles idle without the reason: the
// page publishes each report as it comes, and an idle without a reason, even for a moment, is a
// share that stopped for nothing. A stop the user asked for gives no reason.
TEST_F(SessionPeers, AShareThatEndsByItselfIsNeverReportedIdleWithoutItsReason)
{
  struct Case
  {
    const char *end;
    const char *reason;
  };
  for (const Case &test : {Case{"refused", "requestRejected"}, Case{"recipient stopped", "peerUnavailable"},
                           Case{"recipient lost", "peerUnavailable"},
                           Case{"microphone silent", "inputUnavailable"}, Case{"stopped by its user", ""}}) {
    SCOPED_TRACE(test.end);
    statuses(kA).clear();
    ASSERT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
    const QString request = waitForPending(kB).value("id").toString();
    ASSERT_FALSE(request.isEmpty());
    const std::string end = test.end;
    if (end == "refused")
      manager(kB).approve(request, false, {});
    else if (end == "recipient stopped")
      manager(kB).stop();
    else if (end == "recipient lost")
      manager(kA).peerDisconnected(kB);
    else if (end == "microphone silent") {
      // The silence counts from when the worker, on its own thread, has started the source: the
      // speakers keep the audio clock going until the source gives up.
      const auto sourceIdle = [&] {
        return std::any_of(statuses(kA).begin(), statuses(kA).end(),
                           [](const Status &s) { return s.role == "source" && s.status == "idle"; });
      };
      for (int i = 0; i < 100 && !sourceIdle(); ++i)
        runCycles(speakers, false, 100);
    } else
      manager(kA).stop();
    ASSERT_TRUE(reportedIdleWith(kA, test.reason));
    for (const Status &s : statuses(kA)) {
      if (s.status == "idle") {
        EXPECT_EQ(s.error.toStdString(), test.reason) << s;
      }
    }
    manager(kB).stop();
    settle();
  }
}

TEST_F(SessionPeers, StopWithdrawsEveryRowOnce)
{
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB, kC}))), "");
  // A slot that stops again during stop does nothing.
  int nested = 0;
  QObject::connect(&manager(kA), &AudioSessionManager::outgoing, &manager(kA), [&] {
    ++nested;
    manager(kA).stop();
  });
  manager(kA).stop();
  const std::vector<Sent> stops = sentOf("stopAudio", kA);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(nested, 2);
  EXPECT_NE(stops[0].to, stops[1].to);
  // Idle for all three roles, once.
  EXPECT_EQ(std::count(statuses(kA).begin(), statuses(kA).end(), Status{"receiver", "idle", ""}), 1);
}

TEST_F(SessionPeers, MuteAndResumeLineUpOnTheWorkersTimestamp)
{
  // The sessions need not connect for their control messages.
  dropped = {"sdp", "candidate"};
  const QString id = acceptedSession(startParameters({kB}));
  manager(kA).mute(true);
  manager(kA).mute(true);
  ASSERT_TRUE(waitForSent("muteAudio", kA));
  settle();
  EXPECT_EQ(sentOf("muteAudio", kA).size(), 1u);
  EXPECT_EQ(sentOf("muteAudio", kA)[0].sessionId(), id);
  EXPECT_TRUE(sentOf("resumeAudio").empty());

  // Unmuting resumes from the worker's timestamp: at once when the worker has already confirmed
  // the mute, or as soon as its confirmation arrives (nothing the test can see tells it when,
  // and on a busy machine it can take longer than any fixed wait).
  manager(kA).mute(false);
  ASSERT_TRUE(waitForSent("resumeAudio", kA));
  EXPECT_EQ(sentOf("resumeAudio", kA).size(), 1u);
  EXPECT_EQ(sentOf("resumeAudio", kA)[0].message.value("minimumTimestamp"), QJsonValue(0));

  // Unmuting before the confirmation sends nothing until it arrives.
  manager(kA).mute(true);
  manager(kA).mute(false);
  EXPECT_EQ(sentOf("resumeAudio", kA).size(), 1u);
  ASSERT_TRUE(waitForSent("resumeAudio", kA, 2));
  EXPECT_EQ(sentOf("muteAudio", kA).size(), 2u);

  // A computer that only receives sends nothing for its own mute. (The source's offer is made
  // without blocking and may still be on its way: only what the receiver sends counts here.)
  const auto sentByReceiver = [this] {
    return std::count_if(sent.begin(), sent.end(), [](const Sent &s) { return s.from == kB; });
  };
  const auto before = sentByReceiver();
  manager(kB).mute(true);
  manager(kB).mute(false);
  settle();
  EXPECT_EQ(sentByReceiver(), before);
}

TEST_F(SessionPeers, TheSourcePingsItsReferencePeerEverySecond)
{
  // Pings go out whether the media session connected or not.
  dropped = {"sdp", "candidate"};
  const QString id = acceptedSession(startParameters({kB}, "speakerphone", kB), "BuiltInSpeakerDevice");
  ASSERT_TRUE(waitForSent("clockPong", kB, 2));
  const std::vector<Sent> pings = sentOf("clockPing", kA);
  const std::vector<Sent> pongs = sentOf("clockPong", kB);
  ASSERT_GE(pings.size(), 2u);
  const QString now = QString::number(nanoseconds(HostClock::now()));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pings[i].sessionId(), id);
    EXPECT_EQ(pings[i].message.value("t0").toString(), now);
    // The peer copies the ping's time and adds its own receipt and reply times.
    EXPECT_EQ(pongs[i].message.value("t0"), pings[i].message.value("t0"));
    EXPECT_EQ(pongs[i].message.value("t1").toString(), now);
    EXPECT_EQ(pongs[i].message.value("t2").toString(), now);
  }
  // Only the reference peer's session is pinged.
  EXPECT_TRUE(std::all_of(pings.begin(), pings.end(), [&](const Sent &p) { return p.to == kB; }));
}

TEST_F(SessionPeers, VoiceGoesToAConnectedRecipientExceptWhileMuted)
{
  acceptedSession(startParameters({kB}));
  const auto sharing = [&] {
    return std::count(statuses(kA).begin(), statuses(kA).end(), Status{"source", "sharing", ""});
  };
  // 20 ms microphone cycles until a packet has gone out on the connected media session.
  const auto speakUntilShared = [&] {
    for (int i = 0; i < 1000 && sharing() == 0; ++i)
      runCycles(microphone, true, 20);
    return sharing() > 0;
  };
  ASSERT_TRUE(speakUntilShared());

  manager(kA).mute(true);
  statuses(kA).clear();
  for (int i = 0; i < 10; ++i)
    runCycles(microphone, true, 20);
  EXPECT_EQ(sharing(), 0);

  manager(kA).mute(false);
  ASSERT_TRUE(waitForSent("resumeAudio", kA));
  EXPECT_TRUE(speakUntilShared());
}

TEST_F(SessionPeers, TheReferencePeerSendsItsCaptureClockMoreThanFiftyMillisecondsApart)
{
  acceptedSession(startParameters({kB}, "speakerphone", kB), "BuiltInSpeakerDevice");
  // The clock pairs go with the reference, which flows once the media session is up: on a loaded
  // machine its handshake alone can outlast the cycles below.
  ASSERT_TRUE(waitFor([&] { return recipientsOf(manager(kA)).value(0) == "b listening"; }, 30000))
      << recipientsOf(manager(kA)).join(", ").toStdString();
  // The speakers' 10 ms cycles move the clock; A's microphone delivers alongside, at the same
  // times, so that both devices run without gaps.
  std::vector<float> silence(480);
  sys::AudioBufferList input;
  input.mNumberBuffers = 1;
  input.mBuffers[0] = {1, static_cast<std::uint32_t>(silence.size() * sizeof(float)), silence.data()};
  double sampleTime = 0;
  for (int i = 0; i < 1000 && sentOf("referenceClock", kB).size() < 3; ++i) {
    sys::AudioTimeStamp now;
    now.mSampleTime = sampleTime;
    now.mHostTime = HostClock::now();
    now.mRateScalar = 1.0;
    now.mFlags = sys::kAudioTimeStampSampleTimeValid | sys::kAudioTimeStampHostTimeValid;
    SimulatedAudioSystem::callIOProcs(microphone, &input, &now, nullptr, &now);
    sampleTime += 480;
    runCycles(speakers, false, 10);
  }
  const std::vector<Sent> clocks = sentOf("referenceClock", kB);
  ASSERT_GE(clocks.size(), 3u);
  std::uint64_t previous = 0;
  for (const Sent &clock : clocks) {
    EXPECT_EQ(clock.to, kA);
    EXPECT_TRUE(clock.message.value("timestamp").isDouble());
    const std::uint64_t hostNs = clock.message.value("hostNs").toString().toULongLong();
    EXPECT_GT(hostNs, previous + 50'000'000);
    previous = hostNs;
  }
}

} // namespace
} // namespace audio_test

namespace audio_test {
namespace {

// A source that shares with several computers says what each one does: one listens while another
// refuses, with the refusal's reason, and the share goes on for the one that listens.
TEST_F(SessionPeers, EachRecipientOfAShareIsListedWithWhatItDoes)
{
  struct Case
  {
    const char *name;
    // C's answer: a refusal with this error (nullptr: none), else a lost control connection.
    const char *refusal;
    bool lost;
    const char *shown;
  };
  for (const Case &test :
       {Case{"refused by its user", nullptr, false, "c refused requestRejected"},
        Case{"busy", "receiverBusy", false, "c refused receiverBusy"},
        Case{"without the driver", "driverNotInstalled", false, "c refused driverNotInstalled"},
        Case{"lost", nullptr, true, "c lost peerUnavailable"}}) {
    SCOPED_TRACE(test.name);
    statuses(kA).clear();
    sent.clear();
    ASSERT_EQ(toText(manager(kA).start(startParameters({kB, kC}))), "");
    EXPECT_EQ(recipientsOf(manager(kA)), (QStringList{"b waiting", "c waiting"}));
    const QString fromB = waitForPending(kB).value("id").toString();
    const QString fromC = waitForPending(kC).value("id").toString();
    manager(kB).approve(fromB, true, {});
    ASSERT_TRUE(waitFor([&] { return recipientsOf(manager(kA)).value(0) == "b listening"; }, 20000))
        << recipientsOf(manager(kA)).join(", ").toStdString();
    const int changes = computers[kA].changes;
    if (test.lost) {
      manager(kA).peerDisconnected(kC);
    } else {
      QJsonObject refusal{{"type", "rejectAudio"}, {"sessionId", fromC}};
      if (test.refusal)
        refusal.insert("error", test.refusal);
      manager(kC).approve(fromC, false, {});
      // C's own refusal carries no reason; the scripted one stands for what C's program answers.
      manager(kA).handle(kC, refusal, peersOf(kA), computers[kA].driver);
    }
    EXPECT_GT(computers[kA].changes, changes) << "the page hears of it";
    EXPECT_EQ(recipientsOf(manager(kA)), (QStringList{"b listening", test.shown}));
    for (const Status &s : statuses(kA))
      EXPECT_NE(s.status, "idle") << "B still listens: " << s;

    // The user's stop empties the list; the next start lists its own recipients.
    manager(kA).stop();
    EXPECT_TRUE(recipientsOf(manager(kA)).isEmpty());
    manager(kB).stop();
    manager(kC).stop();
    settle();
  }
}

// A share that ends by itself keeps, for its page, the recipients that refused or were lost, and
// forgets those that were only waiting.
TEST_F(SessionPeers, AShareThatEndsByItselfKeepsWhoWasNotListening)
{
  dropped = {"acceptAudio"};
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB, kC}))), "");
  ASSERT_TRUE(waitForSent("requestAudio", kA, 2));
  settle();
  manager(kA).peerDisconnected(kB);
  EXPECT_EQ(recipientsOf(manager(kA)), (QStringList{"b lost peerUnavailable", "c waiting"}));
  // C's request is never answered, and expires.
  runCycles(microphone, true, 60'100);
  ASSERT_TRUE(reportedIdleWith(kA, "requestRejected"));
  EXPECT_EQ(recipientsOf(manager(kA)), (QStringList{"b lost peerUnavailable", "c lost requestRejected"}));

  // A share whose own microphone fails ends with that reason; the recipients still waiting go.
  manager(kB).stop();
  manager(kC).stop();
  settle();
  statuses(kA).clear();
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
  EXPECT_EQ(recipientsOf(manager(kA)), QStringList{"b waiting"});
  // The speakers keep the audio clock going while the microphone stays silent.
  const auto sourceIdle = [&] {
    return std::any_of(statuses(kA).begin(), statuses(kA).end(),
                       [](const Status &s) { return s.role == "source" && s.status == "idle"; });
  };
  for (int i = 0; i < 100 && !sourceIdle(); ++i)
    runCycles(speakers, false, 100);
  ASSERT_TRUE(reportedIdleWith(kA, "inputUnavailable"));
  EXPECT_TRUE(recipientsOf(manager(kA)).isEmpty());
}

// The media element turns a description down after the session took it: before the connection
// ever came up that is a failed handshake, named at once. A source's plain voice row goes at once
// instead of waiting for its expiry, and the share goes on for the recipient that is left; a
// critical row ends everything with "handshakeFailed", not as a lost computer.
TEST_F(SessionPeers, ADescriptionTurnedDownIsAFailedHandshakeAtOnce)
{
  // C's answer to A is spoiled; B's is not.
  rewrite = [](const QString &from, QJsonObject &message) {
    if (from == kC && message.value("type") == "sdp")
      spoilDescription(message);
  };
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB, kC}))), "");
  manager(kB).approve(waitForPending(kB).value("id").toString(), true, {});
  manager(kC).approve(waitForPending(kC).value("id").toString(), true, {});
  // Well within the 15 s a session has to connect: no simulated time passes at all.
  ASSERT_TRUE(waitFor([&] { return recipientsOf(manager(kA)).value(1) == "c lost handshakeFailed"; }, 20000))
      << recipientsOf(manager(kA)).join(", ").toStdString();
  for (const Status &s : statuses(kA))
    EXPECT_NE(s.status, "idle") << "B is left: " << s;
  EXPECT_TRUE(waitFor([&] { return recipientsOf(manager(kA)).value(0) == "b listening"; }, 20000));
  manager(kA).stop();
  manager(kB).stop();
  manager(kC).stop();
  settle();

  // Its only recipient's answer spoiled, the share ends at once, with the reason.
  statuses(kA).clear();
  ASSERT_EQ(toText(manager(kA).start(startParameters({kC}))), "");
  manager(kC).approve(waitForPending(kC).value("id").toString(), true, {});
  ASSERT_TRUE(reportedIdleWith(kA, "handshakeFailed"));
  EXPECT_EQ(recipientsOf(manager(kA)), QStringList{"c lost handshakeFailed"});
  manager(kC).stop();
  settle();

  // The offer spoiled on its way to a recipient: its row is critical there.
  rewrite = [](const QString &from, QJsonObject &message) {
    if (from == kA && message.value("type") == "sdp")
      spoilDescription(message);
  };
  statuses(kB).clear();
  ASSERT_EQ(toText(manager(kA).start(startParameters({kB}))), "");
  manager(kB).approve(waitForPending(kB).value("id").toString(), true, {});
  ASSERT_TRUE(reportedIdleWith(kB, "handshakeFailed"));
  EXPECT_EQ(errorsOf(kB), QStringList{"handshakeFailed"});
}

} // namespace
} // namespace audio_test
