// Media sessions between two ends on 127.0.0.1: negotiation, frames with their exact RTP
// timestamps both ways, the checks that pin the peer, and deletion.

#include "MediaSessionFixture.h"

#include "gui/audio/MediaSessionSdp.h"
#include "support/NetworkNamespaces.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <tuple>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace audio_test {
namespace {

// A payload that names its frame: index in the first four bytes, then a pattern.
QByteArray numberedPayload(std::uint32_t index, qsizetype size)
{
  QByteArray payload(size, '\0');
  for (qsizetype i = 0; i < size; ++i) {
    payload[i] = static_cast<char>((index * 31 + static_cast<std::uint32_t>(i)) & 0xff);
  }
  for (int i = 0; i < 4 && i < size; ++i) {
    payload[i] = static_cast<char>((index >> (8 * i)) & 0xff);
  }
  return payload;
}

// The threads of this process that belong to a peer connection: each has one for its own work
// and one for its network agent, both joined only when the connection is freed.
int peerConnectionThreads()
{
  int count = 0;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile name(tasks.filePath(task + QStringLiteral("/comm")));
    if (name.open(QIODevice::ReadOnly)) {
      const QByteArray text = name.readAll().trimmed();
      count += text.endsWith(":pc") || text.endsWith(":ice") ? 1 : 0;
    }
  }
  return count;
}

TEST_F(MediaSessionTest, VoiceAndReferenceFramesKeepTheirTimestampsBothWays)
{
  ASSERT_TRUE(connectPair());
  EXPECT_EQ(sourceRecord.states.last(), MediaState::Connected);
  EXPECT_EQ(recipientRecord.states.last(), MediaState::Connected);
  // Each side sent one description, then its candidates, all accepted by the other.
  for (const auto &[record, sdpType] :
       {std::pair{&sourceRecord, "offer"}, std::pair{&recipientRecord, "answer"}}) {
    ASSERT_GE(record->messages.size(), 2u);
    const QJsonObject &description = record->messages.front();
    EXPECT_EQ(description.value("type").toString(), QStringLiteral("sdp"));
    EXPECT_EQ(description.value("sessionId").toString(), QStringLiteral("session-1"));
    EXPECT_EQ(description.value("sdpType").toString(), QLatin1String(sdpType));
    EXPECT_TRUE(description.value("sdp").toString().startsWith(QStringLiteral("v=0\r\n")));
    for (std::size_t i = 1; i < record->messages.size(); ++i) {
      const QJsonObject &candidate = record->messages[i];
      EXPECT_EQ(candidate.value("type").toString(), QStringLiteral("candidate"));
      EXPECT_EQ(candidate.value("sessionId").toString(), QStringLiteral("session-1"));
      EXPECT_TRUE(candidate.value("candidate").toString().startsWith(QStringLiteral("a=candidate:")));
      EXPECT_TRUE(candidate.value("candidate").toString().contains(QStringLiteral(" 127.0.0.1 ")));
      EXPECT_EQ(candidate.value("mid").toString(), QStringLiteral("voice"));
    }
  }
  for (const bool result : sourceRecord.signalResults) {
    EXPECT_TRUE(result);
  }
  for (const bool result : recipientRecord.signalResults) {
    EXPECT_TRUE(result);
  }
  // The offer announces the tracks as the peer expects them.
  const QString offer = sourceRecord.messages.front().value("sdp").toString();
  EXPECT_TRUE(offer.contains(QStringLiteral("a=rtpmap:111 OPUS/48000/2\r\n")));
  EXPECT_TRUE(
      offer.contains(QStringLiteral("a=fmtp:111 minptime=20;useinbandfec=1;stereo=0;sprop-stereo=0\r\n")));
  EXPECT_TRUE(offer.contains(QStringLiteral("a=rtpmap:97 L16/48000/2\r\n")));
  EXPECT_EQ(brimlock::audio::sdp::direction(offer, QStringLiteral("voice")), QStringLiteral("sendonly"));
  EXPECT_EQ(brimlock::audio::sdp::direction(offer, QStringLiteral("reference")), QStringLiteral("recvonly"));
  EXPECT_TRUE(brimlock::audio::sdp::fingerprintMatches(offer, fingerprintOf("source.pem")));
  const QString answer = recipientRecord.messages.front().value("sdp").toString();
  EXPECT_EQ(brimlock::audio::sdp::direction(answer, QStringLiteral("voice")), QStringLiteral("recvonly"));
  EXPECT_EQ(brimlock::audio::sdp::direction(answer, QStringLiteral("reference")), QStringLiteral("sendonly"));
  EXPECT_TRUE(brimlock::audio::sdp::fingerprintMatches(answer, fingerprintOf("recipient.pem")));

  // Voice timestamps run across the 32-bit wrap; reference blocks are whole 960-byte blocks.
  std::map<std::uint32_t, QByteArray> voiceSent;
  std::map<std::uint32_t, QByteArray> referenceSent;
  for (std::uint32_t i = 0; i < 40; ++i) {
    const std::uint32_t voiceTimestamp = 0xFFFFFFFFu - 4 * 960 + i * 960 + 1;
    const QByteArray voice = numberedPayload(i, 1 + static_cast<qsizetype>(i * 31 % 1275));
    ASSERT_TRUE(sendPacket(*source, true, voice, voiceTimestamp));
    voiceSent[voiceTimestamp] = voice;
    const std::uint32_t referenceTimestamp = 123456 + i * 240;
    const QByteArray reference = numberedPayload(1000 + i, 960);
    ASSERT_TRUE(sendPacket(*recipient, false, reference, referenceTimestamp));
    referenceSent[referenceTimestamp] = reference;
    pumpFor(5);
  }
  ASSERT_TRUE(
      waitFor([&] { return recipientRecord.frames.size() >= 30 && sourceRecord.frames.size() >= 30; }));
  pumpFor(100);

  for (const auto &[record, kind, sent] : {std::tuple{&recipientRecord, "voice", &voiceSent},
                                           std::tuple{&sourceRecord, "reference", &referenceSent}}) {
    std::uint32_t last = 0;
    bool first = true;
    for (const SessionRecord::Frame &frame : record->frames) {
      EXPECT_EQ(frame.kind, QLatin1String(kind));
      const auto it = sent->find(frame.timestamp);
      ASSERT_NE(it, sent->end()) << kind << " timestamp " << frame.timestamp;
      EXPECT_EQ(frame.payload, it->second) << kind << " timestamp " << frame.timestamp;
      if (!first) {
        EXPECT_EQ(static_cast<std::int32_t>(frame.timestamp - last) > 0, true) << "frames out of order";
      }
      first = false;
      last = frame.timestamp;
    }
  }
}

// Offers from a source session made for the purpose; the source is gone again.
QJsonObject madeOffer(const std::function<std::unique_ptr<MediaSession>()> &make, bool voice = true,
                      bool reference = true)
{
  const std::unique_ptr<MediaSession> source = make();
  QJsonObject offer;
  QObject context;
  QObject::connect(source.get(), &MediaSession::signaling, &context, [&offer](const QJsonObject &message) {
    if (message.value("type").toString() == QLatin1String("sdp")) {
      offer = message;
    }
  });
  EXPECT_TRUE(source->offer(voice, reference));
  EXPECT_TRUE(waitFor([&offer] { return !offer.isEmpty(); }));
  return offer;
}

QJsonObject withField(QJsonObject message, const char *name, const QString &value)
{
  message.insert(QLatin1String(name), value);
  return message;
}

// A text of exactly length characters: the base, then an attribute line that fills it up.
QString paddedTo(const QString &base, qsizetype length, const QString &linePrefix, const QString &lineEnd)
{
  const qsizetype fill = length - base.size() - linePrefix.size() - lineEnd.size();
  return base + linePrefix + QString(fill, QLatin1Char('x')) + lineEnd;
}

const QString kHostCandidate = QStringLiteral("a=candidate:1 1 UDP 2015364095 127.0.0.1 24802 typ host");

// The description without its lines that start with one of the prefixes.
QString withoutLines(const QString &description, const QStringList &prefixes)
{
  QString kept;
  for (const QString &line : description.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    if (std::none_of(prefixes.begin(), prefixes.end(),
                     [&line](const QString &prefix) { return line.startsWith(prefix); })) {
      kept += line + "\r\n";
    }
  }
  return kept;
}

TEST_F(MediaSessionTest, MessagesAreRefusedByTheirIdTypeAndLength)
{
  const QJsonObject offer = madeOffer([] { return makeSession("source.pem", "recipient.pem"); });
  ASSERT_FALSE(offer.isEmpty());
  const QJsonObject candidate{
      {"type", "candidate"}, {"sessionId", "session-1"}, {"candidate", kHostCandidate}, {"mid", "voice"}};

  struct Case
  {
    const char *name;
    QJsonObject message;
    bool accepted;
  };
  const std::vector<Case> cases{
      {"session id in another letter case", withField(offer, "sessionId", "Session-1"), false},
      {"session id missing", QJsonObject{{"type", "sdp"}, {"sdpType", "offer"}, {"sdp", offer.value("sdp")}},
       false},
      {"sdpType pranswer", withField(offer, "sdpType", "pranswer"), false},
      {"sdpType rollback", withField(offer, "sdpType", "rollback"), false},
      {"sdpType empty", withField(offer, "sdpType", ""), false},
      {"another type", withField(offer, "type", "offer"), false},
      {"description of 32769 characters",
       withField(offer, "sdp", paddedTo(offer.value("sdp").toString(), 32769, "a=x-pad:", "\r\n")), false},
      {"description that does not parse", withField(offer, "sdp", "this is not a description"), false},
      {"candidate of 2049 characters",
       withField(candidate, "candidate", paddedTo(kHostCandidate, 2049, " generation 0 x-pad ", "")), false},
      {"candidate that does not parse", withField(candidate, "candidate", "a=candidate:1 1 UDP"), false},
      {"candidate missing", QJsonObject{{"type", "candidate"}, {"sessionId", "session-1"}, {"mid", "voice"}},
       false},
      {"candidate of 2048 characters",
       withField(candidate, "candidate", paddedTo(kHostCandidate, 2048, " generation 0 x-pad ", "")), true},
      {"candidate on the peer's address", candidate, true},
      {"candidate on another address of the peer",
       withField(candidate, "candidate", "a=candidate:2 1 UDP 2015364095 192.0.2.7 24802 typ host"), true},
  };
  const std::unique_ptr<MediaSession> recipient = makeSession("recipient.pem", "source.pem");
  for (const Case &c : cases) {
    EXPECT_EQ(recipient->signal(c.message), c.accepted) << c.name;
  }
  EXPECT_TRUE(recipient->signal(offer)) << "the refusals left the session as it was";

  // The longest description still read.
  const std::unique_ptr<MediaSession> other = makeSession("recipient.pem", "source.pem");
  EXPECT_TRUE(other->signal(
      withField(offer, "sdp", paddedTo(offer.value("sdp").toString(), 32768, "a=x-pad:", "\r\n"))));
}

TEST_F(MediaSessionTest, TheOffersFingerprintMustBeThePeersSha256Digest)
{
  const QJsonObject offer = madeOffer([] { return makeSession("source.pem", "recipient.pem"); });
  const QString text = offer.value("sdp").toString();
  QString withoutFingerprint;
  for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    if (!line.startsWith(QLatin1String("a=fingerprint:"))) {
      withoutFingerprint += line + "\r\n";
    }
  }
  const QString digest = fingerprintOf("source.pem");
  QString lowerWithoutColons = text;
  lowerWithoutColons.replace(QRegularExpression("a=fingerprint:sha-256 [0-9A-F:]+"),
                             "a=fingerprint:sha-256 " + digest);
  QString withSha512 = text;
  withSha512.replace("a=fingerprint:", "a=fingerprint:sha-512 " + QString(128, 'a') + "\r\na=fingerprint:");

  struct Case
  {
    const char *name;
    QString sdp;
    bool accepted;
  };
  const std::vector<Case> cases{
      {"upper case with colons, as written", text, true},
      {"lower case without colons", lowerWithoutColons, true},
      {"beside a digest of another algorithm", withSha512, true},
      {"no fingerprint", withoutFingerprint, false},
      {"SHA-1 only", QString(text).replace("a=fingerprint:sha-256", "a=fingerprint:sha-1"), false},
      {"another certificate's digest",
       brimlock::audio::sdp::withFingerprint(text,
                                             QByteArray::fromHex(fingerprintOf("other.pem").toLatin1())),
       false},
  };
  for (const Case &c : cases) {
    const std::unique_ptr<MediaSession> recipient = makeSession("recipient.pem", "source.pem");
    EXPECT_EQ(recipient->signal(withField(offer, "sdp", c.sdp)), c.accepted) << c.name;
  }
}

TEST_F(MediaSessionTest, ADescriptionWithAnotherFingerprintIsRefusedAndNothingConnects)
{
  makePair();
  recipient = makeSession("recipient.pem", "other.pem");
  recipientRecord = {};
  recipientRecord.watch(recipient.get(), &context);
  ASSERT_TRUE(source->offer(true, true));
  ASSERT_TRUE(waitFor([this] { return !recipientRecord.signalResults.empty(); }));
  EXPECT_FALSE(recipientRecord.signalResults.front());
  pumpFor(300);
  EXPECT_TRUE(recipientRecord.messages.empty()) << "no answer";
  EXPECT_FALSE(recipient->connected());
}

TEST_F(MediaSessionTest, APeerPresentingAnotherCertificateEndsTheSession)
{
  // The description names the certificate the recipient expects, but DTLS presents another one.
  makePair();
  recipient = makeSession("recipient.pem", "other.pem");
  recipientRecord = {};
  recipientRecord.watch(recipient.get(), &context);
  QObject::connect(recipient.get(), &MediaSession::signaling, &context, [this](const QJsonObject &message) {
    sourceRecord.signalResults.push_back(source->signal(message));
  });
  const QByteArray claimed = QByteArray::fromHex(fingerprintOf("other.pem").toLatin1());
  rewrite = [claimed](QJsonObject &message) {
    if (message.value("type").toString() == QLatin1String("sdp")) {
      message.insert("sdp", brimlock::audio::sdp::withFingerprint(message.value("sdp").toString(), claimed));
    }
  };
  ASSERT_TRUE(source->offer(true, true));
  ASSERT_TRUE(waitFor([this] { return recipientRecord.states.contains(MediaState::Failed); }))
      << recipientRecord.statesText().toStdString();
  EXPECT_TRUE(recipientRecord.signalResults.front()) << "the description itself was acceptable";
  EXPECT_FALSE(recipientRecord.states.contains(MediaState::Connected));
  EXPECT_FALSE(recipient->connected());
  EXPECT_TRUE(sendPacket(*recipient, false, QByteArray(960, '\0'), 0));
  const QList<MediaState> ended = recipientRecord.states;
  pumpFor(300);
  EXPECT_EQ(recipientRecord.states, ended) << "an ended session reports nothing more";
  EXPECT_TRUE(recipientRecord.frames.empty());
  EXPECT_TRUE(sourceRecord.frames.empty());
}

TEST_F(MediaSessionTest, DescriptionsOutOfTurnAreRefused)
{
  // An offer as the recipient would get it, and one as the source would (the recipient's
  // certificate in it).
  const QJsonObject offer = madeOffer([] { return makeSession("source.pem", "recipient.pem"); });
  const QJsonObject recipientsOffer = madeOffer([] { return makeSession("recipient.pem", "source.pem"); });
  ASSERT_FALSE(offer.isEmpty());
  ASSERT_FALSE(recipientsOffer.isEmpty());

  const std::unique_ptr<MediaSession> fresh = makeSession("recipient.pem", "source.pem");
  EXPECT_FALSE(fresh->signal(withField(offer, "sdpType", "answer"))) << "an answer to no offer";
  EXPECT_TRUE(fresh->signal(offer)) << "the refusal left the session as it was";
  EXPECT_FALSE(fresh->signal(offer)) << "a second offer";
  EXPECT_FALSE(fresh->offer(true, true)) << "an offer of the answering side";

  const std::unique_ptr<MediaSession> offering = makeSession("source.pem", "recipient.pem");
  ASSERT_TRUE(offering->offer(true, true));
  EXPECT_FALSE(offering->offer(true, true)) << "a second offer of its own";
  EXPECT_FALSE(offering->signal(recipientsOffer)) << "an offer to the offering side";

  ASSERT_TRUE(connectPair());
  const QJsonObject answer = recipientRecord.messages.front();
  ASSERT_EQ(answer.value("sdpType").toString(), QStringLiteral("answer"));
  EXPECT_FALSE(source->signal(answer)) << "a second answer";
  EXPECT_TRUE(source->connected());
}

// Nothing waits for the media machinery: a remote offer and the candidates behind it are taken at
// once, while the offer is still being set and answered, and applied in their order. The source
// never gets the recipient's candidates here, so the pair connects only if the recipient used the
// source's candidates that it took before its answer was made.
TEST_F(MediaSessionTest, MessagesTakenWhileTheAnswerIsMadeWaitTheirTurn)
{
  source = makeSession("source.pem", "recipient.pem");
  sourceRecord.watch(source.get(), &context);
  ASSERT_TRUE(source->offer(true, true));
  EXPECT_TRUE(sourceRecord.messages.empty()) << "the offer is made in the background";
  ASSERT_TRUE(waitFor([this] { return sourceRecord.messages.size() >= 2; }));
  pumpFor(100);

  recipient = makeSession("recipient.pem", "source.pem");
  recipientRecord.watch(recipient.get(), &context);
  for (const QJsonObject &message : sourceRecord.messages) {
    EXPECT_TRUE(recipient->signal(message)) << message.value("type").toString().toStdString();
  }
  ASSERT_TRUE(waitFor([this] { return !recipientRecord.messages.empty(); }));
  const QJsonObject answer = recipientRecord.messages.front();
  EXPECT_EQ(answer.value("sdpType").toString(), QStringLiteral("answer"));
  // Candidates that came inside the description would do the same work: take them out.
  const QString text = withoutLines(answer.value("sdp").toString(), {QStringLiteral("a=candidate:")});
  ASSERT_TRUE(source->signal(withField(answer, "sdp", text)));
  EXPECT_TRUE(waitFor([this] { return source->connected() && recipient->connected(); }))
      << sourceRecord.statesText().toStdString() << " / " << recipientRecord.statesText().toStdString();
}

// A description that passes the session's own checks but that the media machinery turns down
// (here: an offer without its ICE credentials) ends the session as a failed connection, after
// signal has already said yes.
TEST_F(MediaSessionTest, ADescriptionTheMediaMachineryTurnsDownEndsTheSessionAsFailed)
{
  const QJsonObject offer = madeOffer([] { return makeSession("source.pem", "recipient.pem"); });
  const QString text = withoutLines(offer.value("sdp").toString(),
                                    {QStringLiteral("a=ice-ufrag:"), QStringLiteral("a=ice-pwd:")});
  const std::unique_ptr<MediaSession> recipient = makeSession("recipient.pem", "source.pem");
  SessionRecord record;
  QObject context;
  record.watch(recipient.get(), &context);
  ASSERT_TRUE(recipient->signal(withField(offer, "sdp", text)));
  ASSERT_TRUE(waitFor([&record] { return record.states.contains(MediaState::Failed); }))
      << record.statesText().toStdString();
  EXPECT_TRUE(record.messages.empty()) << "no answer";
  EXPECT_FALSE(recipient->connected());
  EXPECT_FALSE(recipient->signal(QJsonObject{
      {"type", "candidate"}, {"sessionId", "session-1"}, {"candidate", kHostCandidate}, {"mid", "voice"}}))
      << "an ended session takes nothing more";
  const QList<MediaState> ended = record.states;
  pumpFor(200);
  EXPECT_EQ(record.states, ended);
}

TEST_F(MediaSessionTest, CandidatesOnOtherAddressesAreIgnoredAndThePairStillConnects)
{
  const QStringList foreign{
      QStringLiteral("a=candidate:7 1 UDP 2015364095 192.0.2.7 24802 typ host"),
      QStringLiteral(
          "a=candidate:8 1 UDP 1679819007 198.51.100.4 40000 typ srflx raddr 127.0.0.1 rport 24802"),
      QStringLiteral("a=candidate:9 1 TCP 1015022079 127.0.0.1 9 typ host tcptype active"),
      QStringLiteral(
          "a=candidate:10 1 UDP 2015364095 3f1c2a7e-0000-4000-8000-000000000000.local 24803 typ host"),
  };
  rewrite = [this, foreign](QJsonObject &message) {
    if (message.value("type").toString() == QLatin1String("sdp")) {
      QString text = message.value("sdp").toString();
      text.replace("a=mid:voice\r\n", "a=mid:voice\r\n" + foreign.join("\r\n") + "\r\n");
      message.insert("sdp", text);
    } else if (recipient) {
      for (const QString &line : foreign) {
        recipientRecord.signalResults.push_back(recipient->signal(withField(message, "candidate", line)));
      }
    }
  };
  ASSERT_TRUE(connectPair());
  ASSERT_GE(recipientRecord.signalResults.size(), 1u + foreign.size());
  for (const bool result : recipientRecord.signalResults) {
    EXPECT_TRUE(result);
  }
}

// What the worker hands over goes out only on a connected track that this side sends, within the
// track's sizes, and of the session's voice generation: each packet of the table, identified by
// its timestamp, arrives or not.
TEST_F(MediaSessionTest, FramesAreSentOnlyOnAnOpenTrackAndWithinTheirSize)
{
  makePair();
  ASSERT_TRUE(sendPacket(*source, true, QByteArray(100, 'v'), 1)) << "before the offer";
  ASSERT_TRUE(source->offer(true, true));
  ASSERT_TRUE(sendPacket(*source, true, QByteArray(100, 'v'), 2)) << "before the connection";
  ASSERT_TRUE(waitFor([this] { return source->connected() && recipient->connected(); }));
  // The first packets of a stream open its way to the receiving end, which may drop them: both
  // tracks carry packets until one has arrived at each end.
  std::uint32_t opening = 100;
  ASSERT_TRUE(waitFor([&] {
    sendPacket(*source, true, QByteArray(100, 'o'), ++opening);
    sendPacket(*recipient, false, QByteArray(960, 'o'), ++opening);
    pumpFor(20);
    return !sourceRecord.frames.empty() && !recipientRecord.frames.empty();
  }));

  struct Case
  {
    MediaSession *session;
    bool voice;
    qsizetype size;
    std::uint64_t generation;
    bool sent;
  };
  const std::vector<Case> cases{
      {source.get(), true, 0, 0, false},       {source.get(), true, 1, 0, true},
      {source.get(), true, 1275, 0, true},     {source.get(), true, 100, 5, false},
      {recipient.get(), false, 959, 0, false}, {recipient.get(), false, 960, 0, true},
      {recipient.get(), false, 961, 0, false}, {recipient.get(), true, 100, 0, false},
      {source.get(), false, 960, 0, false},
  };
  std::uint32_t timestamp = 1000;
  for (const Case &c : cases) {
    MediaPacket *slot = (c.voice ? c.session->rings().voiceOut : c.session->rings().referenceOut)->freeSlot();
    ASSERT_NE(slot, nullptr);
    slot->size = static_cast<std::uint32_t>(c.size);
    slot->timestamp = timestamp;
    // Stamped a second ahead: the table is about sizes and generations, and on a busy machine a
    // packet stamped now may wait longer than its age limit for the send thread.
    slot->timeNs = brimlock::audio::audioNowNs() + 1'000'000'000;
    slot->generation = c.generation;
    (c.voice ? c.session->rings().voiceOut : c.session->rings().referenceOut)->publish();
    timestamp += 1000;
    pumpFor(20);
  }
  pumpFor(300);
  std::vector<std::uint32_t> arrived;
  for (const SessionRecord *record : {&sourceRecord, &recipientRecord}) {
    for (const SessionRecord::Frame &frame : record->frames) {
      arrived.push_back(frame.timestamp);
    }
  }
  timestamp = 1000;
  for (const Case &c : cases) {
    EXPECT_EQ(std::find(arrived.begin(), arrived.end(), timestamp) != arrived.end(), c.sent)
        << (c.session == source.get() ? "source " : "recipient ") << (c.voice ? "voice " : "reference ")
        << c.size << " bytes, generation " << c.generation;
    timestamp += 1000;
  }
  EXPECT_EQ(std::count(arrived.begin(), arrived.end(), 1u), 0) << "sent before the offer";
  EXPECT_EQ(std::count(arrived.begin(), arrived.end(), 2u), 0) << "sent before the connection";
}

TEST_F(MediaSessionTest, TracksOtherThanTheOfferedVoiceAndReferenceAreTurnedDown)
{
  struct Case
  {
    const char *name;
    std::function<void(QString &)> edit;
    const char *voice;
    const char *reference;
    const char *extra;
  };
  const std::vector<Case> cases{
      {"a media section with another mid", [](QString &sdp) { sdp.replace("reference", "extra"); },
       "recvonly", "", "inactive"},
      {"voice sent both ways", [](QString &sdp) { sdp.replace("a=sendonly", "a=sendrecv"); }, "inactive",
       "sendonly", ""},
  };
  for (const Case &c : cases) {
    const std::unique_ptr<MediaSession> recipient = makeSession("recipient.pem", "source.pem");
    SessionRecord record;
    QObject context;
    record.watch(recipient.get(), &context);
    QJsonObject offer = madeOffer([] { return makeSession("source.pem", "recipient.pem"); });
    QString text = offer.value("sdp").toString();
    c.edit(text);
    ASSERT_TRUE(recipient->signal(withField(offer, "sdp", text))) << c.name;
    ASSERT_TRUE(waitFor([&record] { return !record.messages.empty(); })) << c.name;
    const QString answer = record.messages.front().value("sdp").toString();
    EXPECT_EQ(record.messages.front().value("sdpType").toString(), QStringLiteral("answer"));
    using brimlock::audio::sdp::direction;
    EXPECT_EQ(direction(answer, "voice"), QLatin1String(c.voice)) << c.name;
    EXPECT_EQ(direction(answer, "reference"), QLatin1String(c.reference)) << c.name;
    EXPECT_EQ(direction(answer, "extra"), QLatin1String(c.extra)) << c.name;
  }
}

TEST_F(MediaSessionTest, DeletingASessionEmitsNothingAndNothingReachesItsSuccessor)
{
  ASSERT_TRUE(connectPair());
  // Frames and states on their way to the main thread when the recipient goes.
  for (std::uint32_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(sendPacket(*source, true, QByteArray(200, 'v'), i * 960));
  }
  QThread::msleep(100);
  const std::size_t frames = recipientRecord.frames.size();
  const QList<MediaState> states = recipientRecord.states;
  const std::size_t messages = recipientRecord.messages.size();
  recipient.reset();
  EXPECT_EQ(recipientRecord.frames.size(), frames);
  EXPECT_EQ(recipientRecord.states, states);
  EXPECT_EQ(recipientRecord.messages.size(), messages);

  // A new session right away, very likely where the old one was, gets none of it.
  const std::unique_ptr<MediaSession> successor = makeSession("recipient.pem", "source.pem");
  SessionRecord successorRecord;
  successorRecord.watch(successor.get(), &context);
  pumpFor(300);
  EXPECT_TRUE(successorRecord.frames.empty());
  EXPECT_TRUE(successorRecord.states.isEmpty());
  EXPECT_TRUE(successorRecord.messages.empty());

  // The same while the offer, its candidates and the first states are still on their way.
  std::unique_ptr<MediaSession> offering = makeSession("source.pem", "recipient.pem");
  SessionRecord offeringRecord;
  offeringRecord.watch(offering.get(), &context);
  ASSERT_TRUE(offering->offer(true, true));
  QThread::msleep(100);
  offering.reset();
  EXPECT_TRUE(offeringRecord.messages.empty());
  pumpFor(300);
  EXPECT_TRUE(offeringRecord.messages.empty());
  EXPECT_TRUE(offeringRecord.states.isEmpty());
}

// Every message the pipeline posts holds its element: kept, they kept each ended session's
// pipeline, its threads and its UDP port, and the port range ran out after a few sessions.
TEST_F(MediaSessionTest, AnEndedSessionLeavesNoThreadBehind)
{
  ASSERT_TRUE(connectPair());
  EXPECT_GT(peerConnectionThreads(), 0);
  source.reset();
  recipient.reset();
  EXPECT_TRUE(waitFor([] { return peerConnectionThreads() == 0; }, 5000)) << peerConnectionThreads();
}

// Media stays on the local network: a session never asks a router to open ports for it, so no
// search for an internet gateway (SSDP, 239.255.255.250:1900) leaves it. The sessions run in a
// namespace of their own whose loopback carries multicast, where such a search would be heard.
TEST_F(MediaSessionTest, ASessionAsksNoRouterToOpenPorts)
{
  NetworkNamespaces ns{1};
  ASSERT_TRUE(ns.ok()) << ns.error().toStdString();
  ASSERT_TRUE(ns.ip(0, {"link", "set", "lo", "multicast", "on"})) << ns.error().toStdString();
  ASSERT_TRUE(ns.ip(0, {"route", "add", "224.0.0.0/4", "dev", "lo"})) << ns.error().toStdString();
  ASSERT_TRUE(ns.enter(0)) << ns.error().toStdString();

  const int listener = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(1900);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&any), sizeof any), 0);
  ip_mreq group{};
  group.imr_multiaddr.s_addr = inet_addr("239.255.255.250");
  group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::setsockopt(listener, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0);

  EXPECT_TRUE(connectPair());
  pumpFor(1000);
  source.reset();
  recipient.reset();
  char datagram[512] = {};
  const ssize_t size = ::recv(listener, datagram, sizeof datagram - 1, 0);
  ::close(listener);
  ns.leave();
  EXPECT_LT(size, 0) << "heard: " << datagram;
}

} // namespace
} // namespace audio_test
