// Reading a peer's session messages: values of the wrong JSON type or out of range are refused,
// media timestamps compare across the 32-bit wrap, and a clock pong counts only when it answers
// the last ping with believable times.

#include "gui/audio/AudioSessionMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

namespace msg = brimlock::audio::sessionmessage;

QJsonObject parse(const char *json)
{
  return QJsonDocument::fromJson(json).object();
}

TEST(AudioSessionMessages, SessionIdsHaveSixteenToSixtyFourUtf16Units)
{
  EXPECT_FALSE(msg::validSessionId(QString(15, 'a')));
  EXPECT_TRUE(msg::validSessionId(QString(16, 'a')));
  EXPECT_TRUE(msg::validSessionId(QString(64, 'a')));
  EXPECT_FALSE(msg::validSessionId(QString(65, 'a')));
  // Counted in UTF-16 units: 8 characters outside the basic plane are 16 units.
  QString astral;
  for (int i = 0; i < 8; ++i)
    astral += QString::fromUcs4(U"\U0001F3B5");
  EXPECT_TRUE(msg::validSessionId(astral));
  EXPECT_FALSE(msg::validSessionId(astral.left(15)));
}

TEST(AudioSessionMessages, TimestampsAreWholeNumbersWithinThirtyTwoBits)
{
  struct Case
  {
    const char *json;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {R"({"v": 0})", 0u},
      {R"({"v": 4294967295})", 4294967295u},
      {R"({"v": 4294967296})", std::nullopt},
      {R"({"v": 1.5})", std::nullopt},
      {R"({"v": -1})", std::nullopt},
      {R"({"v": 1e300})", std::nullopt},
      {R"({"v": "12"})", std::nullopt},
      {R"({"v": true})", std::nullopt},
      {R"({"v": null})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(msg::readTimestamp(parse(c.json), QStringLiteral("v")), c.expected) << c.json;
}

TEST(AudioSessionMessages, NanosecondsAreDecimalStrings)
{
  struct Case
  {
    const char *json;
    std::optional<std::uint64_t> expected;
  };
  const Case cases[] = {
      {R"({"v": "0"})", 0u},
      {R"({"v": "18446744073709551615"})", std::numeric_limits<std::uint64_t>::max()},
      {R"({"v": "18446744073709551616"})", std::nullopt},
      {R"({"v": "-1"})", std::nullopt},
      {R"({"v": "12abc"})", std::nullopt},
      {R"({"v": "0x10"})", std::nullopt},
      {R"({"v": ""})", std::nullopt},
      {R"({"v": 12})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(msg::readNanoseconds(parse(c.json), QStringLiteral("v")), c.expected) << c.json;
}

TEST(AudioSessionMessages, RequestsNeedAStreamAndABoundedOutputName)
{
  const auto request = msg::readRequest(parse(R"({"voice": true, "reference": 1, "outputId": "Speakers"})"));
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->voice);
  // A number is not a flag.
  EXPECT_FALSE(request->reference);
  EXPECT_EQ(request->outputId, "Speakers");

  EXPECT_FALSE(msg::readRequest(parse(R"({"voice": false, "reference": false})")));
  EXPECT_FALSE(msg::readRequest(parse(R"({"voice": "true"})")));

  QJsonObject longName = msg::request(false, true, QString(msg::kMaxOutputIdLength, 'x'));
  EXPECT_TRUE(msg::readRequest(longName));
  longName.insert("outputId", QString(msg::kMaxOutputIdLength + 1, 'x'));
  EXPECT_FALSE(msg::readRequest(longName));
  // An output name of another type reads as none.
  const auto unnamed = msg::readRequest(parse(R"({"reference": true, "outputId": ["a"]})"));
  ASSERT_TRUE(unnamed);
  EXPECT_TRUE(unnamed->outputId.isEmpty());
}

TEST(AudioSessionMessages, BuiltMessagesReadBackThroughTheReaders)
{
  const QJsonObject resume = msg::resumeAudio(4294967295u);
  EXPECT_EQ(resume.value("type").toString(), "resumeAudio");
  EXPECT_EQ(msg::readTimestamp(resume, "minimumTimestamp"), 4294967295u);

  const QJsonObject clock = msg::referenceClock(7u, 1'000'000'000'000'000'000ULL);
  EXPECT_EQ(msg::readTimestamp(clock, "timestamp"), 7u);
  EXPECT_EQ(clock.value("hostNs").toString(), "1000000000000000000");

  // The pong copies the ping's value as it came, even when it is not a string.
  const QJsonObject pong = msg::clockPong(QJsonValue(12), 5, 6);
  EXPECT_EQ(pong.value("t0"), QJsonValue(12));
  EXPECT_EQ(msg::readNanoseconds(pong, "t1"), 5u);
  EXPECT_EQ(msg::readNanoseconds(pong, "t2"), 6u);

  EXPECT_FALSE(msg::reject(brimlock::audio::AudioError::None).contains("error"));
  EXPECT_EQ(msg::reject(brimlock::audio::AudioError::ReceiverBusy).value("error").toString(), "receiverBusy");
}

// Every message this computer writes reads back as its own type; any other "type" is unknown.
TEST(AudioSessionMessages, TypesReadBackAndUnknownTypesAreIgnored)
{
  using Type = msg::MessageType;
  const std::pair<QJsonObject, Type> built[] = {
      {msg::request(true, false, {}), Type::RequestAudio},
      {msg::accept(), Type::AcceptAudio},
      {msg::reject(brimlock::audio::AudioError::None), Type::RejectAudio},
      {msg::stop(), Type::StopAudio},
      {msg::muteAudio(), Type::MuteAudio},
      {msg::resumeAudio(1), Type::ResumeAudio},
      {msg::clockPing(1), Type::ClockPing},
      {msg::clockPong(QJsonValue("1"), 2, 3), Type::ClockPong},
      {msg::referenceClock(1, 2), Type::ReferenceClock},
      {parse(R"({"type":"sdp"})"), Type::Sdp},
      {parse(R"({"type":"candidate"})"), Type::Candidate},
  };
  for (const auto &[message, type] : built)
    EXPECT_EQ(msg::readType(message), type) << message.value("type").toString().toStdString();
  for (const char *json : {R"({"type":"RequestAudio"})", R"({"type":"hello"})", R"({"type":1})", R"({})"})
    EXPECT_EQ(msg::readType(parse(json)), Type::Unknown) << json;
}

// A peer's reason for a refusal or a stop: absent or not text is none; a code this program does
// not know is still a failure.
TEST(AudioSessionMessages, APeersReasonIsACodeOrNone)
{
  using brimlock::audio::AudioError;
  EXPECT_EQ(msg::readError(parse(R"({"type":"stopAudio"})")), AudioError::None);
  EXPECT_EQ(msg::readError(parse(R"({"error":7})")), AudioError::None);
  EXPECT_EQ(msg::readError(parse(R"({"error":"driverNotInstalled"})")), AudioError::DriverNotInstalled);
  EXPECT_EQ(msg::readError(parse(R"({"error":"<img src=x>"})")), AudioError::InputStartFailed);
  EXPECT_EQ(msg::readError(msg::reject(AudioError::ReceiverBusy)), AudioError::ReceiverBusy);
}

TEST(AudioSessionMessages, ClockMessagesReadBackAndRefuseNumbersForNanoseconds)
{
  const QJsonObject ping = msg::clockPing(123);
  const std::optional<msg::PongTimes> pong = msg::readPong(msg::clockPong(ping, 456, 789));
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->t0, 123u);
  EXPECT_EQ(pong->t1, 456u);
  EXPECT_EQ(pong->t2, 789u);
  EXPECT_FALSE(msg::readPong(parse(R"({"t0":"1","t1":2,"t2":"3"})")));
  const std::optional<msg::CaptureTime> capture =
      msg::readReferenceClock(msg::referenceClock(4294967295u, 99));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->timestamp, 4294967295u);
  EXPECT_EQ(capture->hostNs, 99u);
  EXPECT_FALSE(msg::readReferenceClock(parse(R"({"timestamp":1.5,"hostNs":"9"})")));
  EXPECT_FALSE(msg::readReferenceClock(parse(R"({"timestamp":1,"hostNs":9})")));
  EXPECT_EQ(msg::readSessionId(msg::addressed(msg::stop(), "s")), "s");
  EXPECT_EQ(msg::readSessionId(parse(R"({"sessionId":5})")), "");
}

TEST(AudioSessionMessages, TimestampsCompareAcrossTheWrap)
{
  constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  EXPECT_TRUE(msg::isNewer(100, top - 5));
  EXPECT_FALSE(msg::isNewer(top - 95, 100));
  EXPECT_FALSE(msg::isNewer(100, 100));
  EXPECT_TRUE(msg::isNewer(101, 100));
}

TEST(AudioSessionMessages, PongsCountOnlyForTheLastPingWithBelievableTimes)
{
  constexpr std::uint64_t t0 = 1'000'000'000;
  constexpr std::uint64_t max = msg::kMaxClockNs;
  struct Case
  {
    const char *what;
    std::uint64_t pending, t0, t1, t2, t3;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"peer 5 ms ahead", t0, t0, t0 + 6'000'000, t0 + 6'000'000, t0 + 2'000'000, 5'000'000},
      {"round trip of exactly 200 ms", t0, t0, t0, t0, t0 + 200'000'000, -100'000'000},
      {"round trip 1 ns over 200 ms", t0, t0, t0, t0, t0 + 200'000'001, std::nullopt},
      {"answers another ping", t0 + 1, t0, t0, t0, t0 + 1, std::nullopt},
      {"ping time of 0", 0, 0, 0, 0, 10, std::nullopt},
      {"answer already used", 0, t0, t0, t0, t0 + 1, std::nullopt},
      {"turnaround 1 ms over the round trip", t0, t0, t0, t0 + 1'000'000, t0, 500'000},
      {"turnaround 1 ms + 1 ns over the round trip", t0, t0, t0, t0 + 1'000'001, t0, std::nullopt},
      {"turnaround over 200 ms", t0, t0, t0, t0 + 200'000'001, t0 + 200'000'000, std::nullopt},
      {"peer replies before it receives", t0, t0, t0 + 2, t0 + 1, t0 + 3, std::nullopt},
      {"pong before the ping", t0, t0, t0, t0, t0 - 1, std::nullopt},
      {"peer clock at the limit", max, max, max, max, max, 0},
      {"peer clock beyond the limit", t0, t0, max + 1, max + 1, t0, std::nullopt},
      {"odd difference rounds toward zero", t0, t0, t0, t0, t0 + 3, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(msg::clockSample(c.pending, c.t0, c.t1, c.t2, c.t3), c.expected) << c.what;
}

TEST(AudioSessionMessages, OffsetsAreSmoothedTowardZero)
{
  EXPECT_EQ(msg::smoothOffset(800, 0), 700);
  EXPECT_EQ(msg::smoothOffset(-1, 0), 0);
  EXPECT_EQ(msg::smoothOffset(0, 800), 100);
  EXPECT_EQ(msg::smoothOffset(-1'000'000'000'000'000'000LL, -1'000'000'000'000'000'000LL),
            -1'000'000'000'000'000'000LL);
}

} // namespace
