#pragma once

// The messages of audio sessions as they travel on the control channel, one JSON object each,
// and the arithmetic that reads their times: builders for every message this computer sends, and
// readers that take a peer's values only when they are of the right JSON type and within range.
// A reader that refuses a value returns nothing; the caller then ignores the message.
//
// Every message carries "type" and "sessionId"; the builders leave "sessionId" to the sender,
// which writes the session's own id into it.

#include "gui/audio/session/SessionTypes.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace brimlock::audio::sessionmessage {

// The values of "type".
constexpr QLatin1String kRequestAudio("requestAudio");
constexpr QLatin1String kAcceptAudio("acceptAudio");
constexpr QLatin1String kRejectAudio("rejectAudio");
constexpr QLatin1String kStopAudio("stopAudio");
constexpr QLatin1String kMuteAudio("muteAudio");
constexpr QLatin1String kResumeAudio("resumeAudio");
constexpr QLatin1String kSdp("sdp");
constexpr QLatin1String kCandidate("candidate");
constexpr QLatin1String kClockPing("clockPing");
constexpr QLatin1String kClockPong("clockPong");
constexpr QLatin1String kReferenceClock("referenceClock");

// The "type" of a session message; Unknown for any other (ignored).
enum class MessageType {
  Unknown,
  RequestAudio,
  AcceptAudio,
  RejectAudio,
  StopAudio,
  MuteAudio,
  ResumeAudio,
  Sdp,
  Candidate,
  ClockPing,
  ClockPong,
  ReferenceClock,
};
MessageType readType(const QJsonObject &message);

// A session id has 16 to 64 UTF-16 code units.
constexpr qsizetype kMinSessionIdLength = 16;
constexpr qsizetype kMaxSessionIdLength = 64;
// A device id named by a peer is at most this long; the page's own device ids have the same bound.
constexpr qsizetype kMaxOutputIdLength = 1024;
// No clock value beyond this is believed (about 31 years of uptime).
constexpr std::uint64_t kMaxClockNs = 1'000'000'000'000'000'000ULL;
// A pong counts only with a round trip and a peer turnaround of at most 200 ms each, the
// turnaround at most 1 ms longer than the round trip.
constexpr std::uint64_t kMaxRoundTripNs = 200'000'000;
constexpr std::uint64_t kTurnaroundSlackNs = 1'000'000;

bool validSessionId(const QString &id);

// A missing value or one of another JSON type reads as empty or false.
QString readText(const QJsonObject &message, const QString &key);
bool readFlag(const QJsonObject &message, const QString &key);
// A 32-bit media timestamp sent as a JSON number: a whole number from 0 to 4294967295; fractions,
// negatives, larger numbers, non-numbers and missing values are refused.
std::optional<std::uint32_t> readTimestamp(const QJsonObject &message, const QString &key);
// Nanoseconds sent as a decimal string; a JSON number in its place is refused.
std::optional<std::uint64_t> readNanoseconds(const QJsonObject &message, const QString &key);

// The message's "sessionId" (empty when absent or not text), and a message addressed to a session
// (its "sessionId" replaced).
QString readSessionId(const QJsonObject &message);
QJsonObject addressed(QJsonObject message, const QString &sessionId);

// The times of a "clockPong", each refused as readNanoseconds refuses it.
struct PongTimes
{
  std::uint64_t t0 = 0;
  std::uint64_t t1 = 0;
  std::uint64_t t2 = 0;
};
std::optional<PongTimes> readPong(const QJsonObject &message);
// The pair of a "referenceClock": a refused "timestamp" or "hostNs" refuses the message.
struct CaptureTime
{
  std::uint32_t timestamp = 0;
  std::uint64_t hostNs = 0;
};
std::optional<CaptureTime> readReferenceClock(const QJsonObject &message);
// The "minimumTimestamp" of a "resumeAudio".
std::optional<std::uint32_t> readMinimumTimestamp(const QJsonObject &message);

// The "error" of a "rejectAudio" or "stopAudio": None when absent or not text; a code this
// program does not know reads as AudioError::InputStartFailed (see reportedError).
AudioError readError(const QJsonObject &message);

// The request of an audio source to a recipient. The peer names its output device; a name longer
// than kMaxOutputIdLength makes the whole request unusable.
struct Request
{
  bool voice = false;
  bool reference = false;
  QString outputId;
};
std::optional<Request> readRequest(const QJsonObject &message);

QJsonObject request(bool voice, bool reference, const QString &outputId);
QJsonObject accept();
// An empty error leaves the field out (the user's refusal, a failed acceptance).
QJsonObject reject(AudioError error);
QJsonObject stop();
QJsonObject muteAudio();
QJsonObject resumeAudio(std::uint32_t minimumTimestamp);
QJsonObject clockPing(std::uint64_t t0);
// Copies the ping's "t0" as it came.
QJsonObject clockPong(const QJsonValue &t0, std::uint64_t t1, std::uint64_t t2);
// The answer to a received ping.
QJsonObject clockPong(const QJsonObject &ping, std::uint64_t t1, std::uint64_t t2);
QJsonObject referenceClock(std::uint32_t timestamp, std::uint64_t hostNs);

// Whether media timestamp a comes after b, across the 32-bit wrap.
bool isNewer(std::uint32_t a, std::uint32_t b);

// One clock sample from a pong: the peer's clock minus this computer's, or nothing when the pong
// answers another ping than `pendingT0` or its times are not believable. t0 is the ping's send
// time, t1 and t2 the peer's receipt and reply times, t3 the pong's receipt.
std::optional<std::int64_t> clockSample(std::uint64_t pendingT0, std::uint64_t t0, std::uint64_t t1,
                                        std::uint64_t t2, std::uint64_t t3);
// The smoothed offset after one more sample: (7 × previous + sample) / 8, rounded toward zero.
std::int64_t smoothOffset(std::int64_t previous, std::int64_t sample);

} // namespace brimlock::audio::sessionmessage
