// Feeds the session messages of a peer, one per line as the control channel hands them on, to the
// readers the audio session manager takes their values with. Whatever a reader accepts lies
// within its rules, and the message this computer builds from the accepted values (the request,
// the refusal, the resume, the clock messages; the pong with the ping's "t0" as it came) reads
// back, after the channel's line, as the same values. Clock samples stay within the believable
// times and their smoothed offset within the samples, and media timestamps never each come after
// the other.
#include "gui/audio/AudioSessionMessages.h"
#include "gui/audio/peers/ControlLines.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace msg = brimlock::audio::sessionmessage;
namespace line = brimlock::audio::controlline;

namespace {

const QString kSessionId = QStringLiteral("sessionId");

// Ends the run, naming the line whose check failed.
void check(bool holds, unsigned line = __builtin_LINE())
{
  if (!holds) {
    std::fprintf(stderr, "check failed at line %u\n", line);
    std::abort();
  }
}

// The message as this computer sends it on the session, read back by the peer.
QJsonObject sentOnSession(QJsonObject message, const QString &sessionId)
{
  message.insert(kSessionId, sessionId);
  const std::optional<QJsonObject> read = line::readObject(line::lineOf(message).chopped(1));
  check(read.has_value() && msg::readText(*read, kSessionId) == sessionId);
  return *read;
}

// What one reference peer's row of the source keeps of the clock.
struct Clock
{
  std::int64_t offset = 0;
  bool offsetValid = false;
  std::uint32_t lastTimestamp = 0;
  bool timestampSeen = false;
};

void checkTimestamp(Clock &clock, std::uint32_t timestamp)
{
  check(!msg::isNewer(timestamp, timestamp));
  if (clock.timestampSeen) {
    check(!(msg::isNewer(timestamp, clock.lastTimestamp) && msg::isNewer(clock.lastTimestamp, timestamp)));
  }
  if (!clock.timestampSeen || msg::isNewer(timestamp, clock.lastTimestamp)) {
    clock.lastTimestamp = timestamp;
    clock.timestampSeen = true;
  }
}

void readRequest(const QJsonObject &message, const QString &sessionId)
{
  const std::optional<msg::Request> request = msg::readRequest(message);
  const bool voice = msg::readFlag(message, QStringLiteral("voice"));
  const bool reference = msg::readFlag(message, QStringLiteral("reference"));
  const QString outputId = msg::readText(message, QStringLiteral("outputId"));
  check(request.has_value() == ((voice || reference) && outputId.size() <= msg::kMaxOutputIdLength));
  if (!request) {
    return;
  }
  check(request->voice == voice && request->reference == reference && request->outputId == outputId);
  const QJsonObject again =
      sentOnSession(msg::request(request->voice, request->reference, request->outputId), sessionId);
  const std::optional<msg::Request> reread = msg::readRequest(again);
  check(reread && reread->voice == voice && reread->reference == reference && reread->outputId == outputId);
}

void readEnd(const QJsonObject &message, const QString &sessionId)
{
  // Whatever the peer wrote reads as a code this program knows, and that code is written back as
  // itself; no code leaves the field out.
  const brimlock::audio::AudioError error = msg::readError(message);
  const QJsonObject again = sentOnSession(msg::reject(error), sessionId);
  check(msg::readError(again) == error);
  check(again.contains(QStringLiteral("error")) != (error == brimlock::audio::AudioError::None));
}

void readResume(const QJsonObject &message, const QString &sessionId, Clock &clock)
{
  const std::optional<std::uint32_t> minimum =
      msg::readTimestamp(message, QStringLiteral("minimumTimestamp"));
  if (!minimum) {
    return;
  }
  check(message.value(QStringLiteral("minimumTimestamp")).toDouble() == static_cast<double>(*minimum));
  checkTimestamp(clock, *minimum);
  const QJsonObject again = sentOnSession(msg::resumeAudio(*minimum), sessionId);
  check(msg::readTimestamp(again, QStringLiteral("minimumTimestamp")) == minimum);
}

// The reference peer answers a ping at once; its pong carries the ping's "t0" as it came.
void answerPing(const QJsonObject &message, const QString &sessionId)
{
  const QJsonValue t0 = message.value(QStringLiteral("t0"));
  const QJsonObject again = sentOnSession(msg::clockPong(t0, 1000, 2000), sessionId);
  check(again.value(QStringLiteral("t0")) == t0);
  check(msg::readNanoseconds(again, QStringLiteral("t0")) ==
        msg::readNanoseconds(message, QStringLiteral("t0")));
  check(msg::readNanoseconds(again, QStringLiteral("t1")) == 1000u);
  check(msg::readNanoseconds(again, QStringLiteral("t2")) == 2000u);
}

void checkSample(Clock &clock, std::uint64_t pendingT0, std::uint64_t t0, std::uint64_t t1, std::uint64_t t2,
                 std::uint64_t t3)
{
  const std::optional<std::int64_t> sample = msg::clockSample(pendingT0, t0, t1, t2, t3);
  const bool believable = t0 >= 1 && t0 <= msg::kMaxClockNs && t1 <= msg::kMaxClockNs &&
                          t2 <= msg::kMaxClockNs && t3 <= msg::kMaxClockNs && t1 <= t2 && t0 <= t3 &&
                          t0 == pendingT0 && t3 - t0 <= msg::kMaxRoundTripNs &&
                          t2 - t1 <= msg::kMaxRoundTripNs && t2 - t1 <= t3 - t0 + msg::kTurnaroundSlackNs;
  check(sample.has_value() == believable);
  if (!sample) {
    return;
  }
  const auto limit = static_cast<std::int64_t>(msg::kMaxClockNs);
  check(*sample >= -limit && *sample <= limit);
  const std::int64_t previous = clock.offset;
  clock.offset = clock.offsetValid ? msg::smoothOffset(clock.offset, *sample) : *sample;
  clock.offsetValid = true;
  check(clock.offset >= std::min(previous, *sample) - 1 && clock.offset <= std::max(previous, *sample) + 1);
}

void readPong(const QJsonObject &message, const QString &sessionId, Clock &clock)
{
  const std::optional<std::uint64_t> t0 = msg::readNanoseconds(message, QStringLiteral("t0"));
  const std::optional<std::uint64_t> t1 = msg::readNanoseconds(message, QStringLiteral("t1"));
  const std::optional<std::uint64_t> t2 = msg::readNanoseconds(message, QStringLiteral("t2"));
  if (!t0 || !t1 || !t2) {
    return;
  }
  const QJsonObject again = sentOnSession(msg::clockPong(QString::number(*t0), *t1, *t2), sessionId);
  check(msg::readNanoseconds(again, QStringLiteral("t0")) == t0);
  check(msg::readNanoseconds(again, QStringLiteral("t1")) == t1);
  check(msg::readNanoseconds(again, QStringLiteral("t2")) == t2);
  // The pong arriving at once, at the longest round trip believed and just after it, as the
  // answer to the last ping and to another one.
  for (const std::uint64_t after : {std::uint64_t{0}, msg::kMaxRoundTripNs, msg::kMaxRoundTripNs + 1}) {
    if (*t0 <= std::numeric_limits<std::uint64_t>::max() - after) {
      checkSample(clock, *t0, *t0, *t1, *t2, *t0 + after);
      checkSample(clock, *t0 + 1, *t0, *t1, *t2, *t0 + after);
    }
  }
}

void readReferenceClock(const QJsonObject &message, const QString &sessionId, Clock &clock)
{
  const std::optional<std::uint64_t> hostNs = msg::readNanoseconds(message, QStringLiteral("hostNs"));
  const std::optional<std::uint32_t> timestamp = msg::readTimestamp(message, QStringLiteral("timestamp"));
  if (!hostNs || *hostNs > msg::kMaxClockNs || !timestamp) {
    return;
  }
  checkTimestamp(clock, *timestamp);
  const QJsonObject again = sentOnSession(msg::referenceClock(*timestamp, *hostNs), sessionId);
  check(msg::readNanoseconds(again, QStringLiteral("hostNs")) == hostNs);
  check(msg::readTimestamp(again, QStringLiteral("timestamp")) == timestamp);
}

void handle(const QJsonObject &message, Clock &clock)
{
  const QString sessionId = msg::readText(message, kSessionId);
  const QString type = msg::readText(message, QStringLiteral("type"));
  check(msg::validSessionId(sessionId) ==
        (sessionId.size() >= msg::kMinSessionIdLength && sessionId.size() <= msg::kMaxSessionIdLength));
  if (type == msg::kRequestAudio) {
    readRequest(message, sessionId);
  } else if (type == msg::kRejectAudio || type == msg::kStopAudio) {
    readEnd(message, sessionId);
  } else if (type == msg::kResumeAudio) {
    readResume(message, sessionId, clock);
  } else if (type == msg::kClockPing) {
    answerPing(message, sessionId);
  } else if (type == msg::kClockPong) {
    readPong(message, sessionId, clock);
  } else if (type == msg::kReferenceClock) {
    readReferenceClock(message, sessionId, clock);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  line::LineBuffer buffer;
  buffer.append(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
  Clock clock;
  while (const std::optional<QByteArray> received = buffer.takeLine()) {
    const std::optional<QJsonObject> message = line::readObject(*received);
    if (!message) {
      return 0; // the channel ends the connection
    }
    handle(*message, clock);
  }
  return 0;
}
