#include "gui/audio/AudioSessionMessages.h"

#include "gui/audio/session/SessionText.h"

#include <QJsonValue>

#include <array>
#include <utility>

#include <cmath>

namespace brimlock::audio::sessionmessage {

namespace {

const QString kType = QStringLiteral("type");

QJsonObject typed(QLatin1String type)
{
  return QJsonObject{{kType, QString(type)}};
}

constexpr std::array<std::pair<MessageType, QLatin1String>, 11> kTypes{{
    {MessageType::RequestAudio, kRequestAudio},
    {MessageType::AcceptAudio, kAcceptAudio},
    {MessageType::RejectAudio, kRejectAudio},
    {MessageType::StopAudio, kStopAudio},
    {MessageType::MuteAudio, kMuteAudio},
    {MessageType::ResumeAudio, kResumeAudio},
    {MessageType::Sdp, kSdp},
    {MessageType::Candidate, kCandidate},
    {MessageType::ClockPing, kClockPing},
    {MessageType::ClockPong, kClockPong},
    {MessageType::ReferenceClock, kReferenceClock},
}};

QString decimal(std::uint64_t value)
{
  return QString::number(static_cast<qulonglong>(value));
}

} // namespace

MessageType readType(const QJsonObject &message)
{
  const QString type = readText(message, kType);
  for (const auto &[value, text] : kTypes)
    if (type == text)
      return value;
  return MessageType::Unknown;
}

QString readSessionId(const QJsonObject &message)
{
  return readText(message, QStringLiteral("sessionId"));
}

QJsonObject addressed(QJsonObject message, const QString &sessionId)
{
  message.insert(QStringLiteral("sessionId"), sessionId);
  return message;
}

std::optional<PongTimes> readPong(const QJsonObject &message)
{
  const std::optional<std::uint64_t> t0 = readNanoseconds(message, QStringLiteral("t0"));
  const std::optional<std::uint64_t> t1 = readNanoseconds(message, QStringLiteral("t1"));
  const std::optional<std::uint64_t> t2 = readNanoseconds(message, QStringLiteral("t2"));
  if (!t0 || !t1 || !t2)
    return std::nullopt;
  return PongTimes{*t0, *t1, *t2};
}

std::optional<CaptureTime> readReferenceClock(const QJsonObject &message)
{
  const std::optional<std::uint64_t> hostNs = readNanoseconds(message, QStringLiteral("hostNs"));
  const std::optional<std::uint32_t> timestamp = readTimestamp(message, QStringLiteral("timestamp"));
  if (!hostNs || !timestamp)
    return std::nullopt;
  return CaptureTime{*timestamp, *hostNs};
}

std::optional<std::uint32_t> readMinimumTimestamp(const QJsonObject &message)
{
  return readTimestamp(message, QStringLiteral("minimumTimestamp"));
}

AudioError readError(const QJsonObject &message)
{
  return reportedError(readText(message, QStringLiteral("error")));
}

bool validSessionId(const QString &id)
{
  return id.size() >= kMinSessionIdLength && id.size() <= kMaxSessionIdLength;
}

QString readText(const QJsonObject &message, const QString &key)
{
  return message.value(key).toString();
}

bool readFlag(const QJsonObject &message, const QString &key)
{
  return message.value(key).toBool(false);
}

std::optional<std::uint32_t> readTimestamp(const QJsonObject &message, const QString &key)
{
  const QJsonValue value = message.value(key);
  if (!value.isDouble())
    return std::nullopt;
  const double number = value.toDouble();
  if (!std::isfinite(number) || number < 0.0 || number > 4294967295.0 || std::floor(number) != number)
    return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

std::optional<std::uint64_t> readNanoseconds(const QJsonObject &message, const QString &key)
{
  const QJsonValue value = message.value(key);
  if (!value.isString())
    return std::nullopt;
  bool ok = false;
  const qulonglong number = value.toString().toULongLong(&ok, 10);
  if (!ok)
    return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

std::optional<Request> readRequest(const QJsonObject &message)
{
  Request request;
  request.voice = readFlag(message, QStringLiteral("voice"));
  request.reference = readFlag(message, QStringLiteral("reference"));
  request.outputId = readText(message, QStringLiteral("outputId"));
  if (!request.voice && !request.reference)
    return std::nullopt;
  if (request.outputId.size() > kMaxOutputIdLength)
    return std::nullopt;
  return request;
}

QJsonObject request(bool voice, bool reference, const QString &outputId)
{
  QJsonObject message = typed(kRequestAudio);
  message.insert(QStringLiteral("voice"), voice);
  message.insert(QStringLiteral("reference"), reference);
  message.insert(QStringLiteral("outputId"), outputId);
  return message;
}

QJsonObject accept()
{
  return typed(kAcceptAudio);
}

QJsonObject reject(AudioError error)
{
  QJsonObject message = typed(kRejectAudio);
  if (error != AudioError::None)
    message.insert(QStringLiteral("error"), toText(error));
  return message;
}

QJsonObject stop()
{
  return typed(kStopAudio);
}

QJsonObject muteAudio()
{
  return typed(kMuteAudio);
}

QJsonObject resumeAudio(std::uint32_t minimumTimestamp)
{
  QJsonObject message = typed(kResumeAudio);
  message.insert(QStringLiteral("minimumTimestamp"), static_cast<qint64>(minimumTimestamp));
  return message;
}

QJsonObject clockPing(std::uint64_t t0)
{
  QJsonObject message = typed(kClockPing);
  message.insert(QStringLiteral("t0"), decimal(t0));
  return message;
}

QJsonObject clockPong(const QJsonValue &t0, std::uint64_t t1, std::uint64_t t2)
{
  QJsonObject message = typed(kClockPong);
  message.insert(QStringLiteral("t0"), t0);
  message.insert(QStringLiteral("t1"), decimal(t1));
  message.insert(QStringLiteral("t2"), decimal(t2));
  return message;
}

QJsonObject clockPong(const QJsonObject &ping, std::uint64_t t1, std::uint64_t t2)
{
  return clockPong(ping.value(QStringLiteral("t0")), t1, t2);
}

QJsonObject referenceClock(std::uint32_t timestamp, std::uint64_t hostNs)
{
  QJsonObject message = typed(kReferenceClock);
  message.insert(QStringLiteral("timestamp"), static_cast<qint64>(timestamp));
  message.insert(QStringLiteral("hostNs"), decimal(hostNs));
  return message;
}

bool isNewer(std::uint32_t a, std::uint32_t b)
{
  return static_cast<std::int32_t>(a - b) > 0;
}

std::optional<std::int64_t> clockSample(std::uint64_t pendingT0, std::uint64_t t0, std::uint64_t t1,
                                        std::uint64_t t2, std::uint64_t t3)
{
  if (t0 < 1 || t0 > kMaxClockNs || t1 > kMaxClockNs || t2 > kMaxClockNs || t3 > kMaxClockNs)
    return std::nullopt;
  if (t1 > t2 || t0 > t3 || t0 != pendingT0)
    return std::nullopt;
  const std::uint64_t roundTrip = t3 - t0;
  const std::uint64_t turnaround = t2 - t1;
  if (roundTrip > kMaxRoundTripNs || turnaround > kMaxRoundTripNs ||
      turnaround > roundTrip + kTurnaroundSlackNs)
    return std::nullopt;
  // Every value is at most 10^18, so the sums fit a signed 64-bit integer.
  const auto peer = static_cast<std::int64_t>(t1 + t2);
  const auto local = static_cast<std::int64_t>(t0 + t3);
  return (peer - local) / 2;
}

std::int64_t smoothOffset(std::int64_t previous, std::int64_t sample)
{
  return (7 * previous + sample) / 8;
}

} // namespace brimlock::audio::sessionmessage
