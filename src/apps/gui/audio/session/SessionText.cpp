#include "gui/audio/session/SessionText.h"

#include <QLatin1String>

#include <array>
#include <utility>

namespace brimlock::audio {

namespace {

// One word's texts: each value once, each text once.
template <typename Value, std::size_t N> using Table = std::array<std::pair<Value, QLatin1String>, N>;

template <typename Value, std::size_t N> QString textOf(const Table<Value, N> &table, Value value)
{
  for (const auto &[entry, text] : table)
    if (entry == value)
      return QString(text);
  return {};
}

template <typename Value, std::size_t N>
std::optional<Value> valueOf(const Table<Value, N> &table, QStringView text)
{
  for (const auto &[entry, entryText] : table)
    if (text == entryText)
      return entry;
  return std::nullopt;
}

constexpr Table<AudioRole, 3> kRoles{{
    {AudioRole::Source, QLatin1String("source")},
    {AudioRole::Receiver, QLatin1String("receiver")},
    {AudioRole::Reference, QLatin1String("reference")},
}};

constexpr Table<AudioStatus, 5> kStatuses{{
    {AudioStatus::Idle, QLatin1String("idle")},
    {AudioStatus::Starting, QLatin1String("starting")},
    {AudioStatus::Sharing, QLatin1String("sharing")},
    {AudioStatus::Receiving, QLatin1String("receiving")},
    {AudioStatus::Monitoring, QLatin1String("monitoring")},
}};

constexpr Table<AudioError, 30> kErrors{{
    {AudioError::None, QLatin1String("")},
    {AudioError::StopBeforeConfigure, QLatin1String("stopBeforeConfigure")},
    {AudioError::InvalidMode, QLatin1String("invalidMode")},
    {AudioError::TooManyRecipients, QLatin1String("tooManyRecipients")},
    {AudioError::InvalidRecipient, QLatin1String("invalidRecipient")},
    {AudioError::InvalidDevice, QLatin1String("invalidDevice")},
    {AudioError::SettingsReadOnly, QLatin1String("settingsReadOnly")},
    {AudioError::NoRecipients, QLatin1String("noRecipients")},
    {AudioError::ReferenceUnavailable, QLatin1String("referenceUnavailable")},
    {AudioError::PeerUnavailable, QLatin1String("peerUnavailable")},
    {AudioError::PeerLimit, QLatin1String("peerLimit")},
    {AudioError::InvalidAddress, QLatin1String("invalidAddress")},
    {AudioError::UnknownAudioCommand, QLatin1String("unknownAudioCommand")},
    {AudioError::AmbiguousConsent, QLatin1String("ambiguousConsent")},
    {AudioError::HandshakeFailed, QLatin1String("handshakeFailed")},
    {AudioError::RequestRejected, QLatin1String("requestRejected")},
    {AudioError::ReceiverBusy, QLatin1String("receiverBusy")},
    {AudioError::DriverNotInstalled, QLatin1String("driverNotInstalled")},
    {AudioError::InputUnavailable, QLatin1String("inputUnavailable")},
    {AudioError::MicrophonePermissionRequired, QLatin1String("microphonePermissionRequired")},
    {AudioError::SystemSleep, QLatin1String("systemSleep")},
    {AudioError::InputStartFailed, QLatin1String("inputStartFailed")},
    {AudioError::InputFormatUnsupported, QLatin1String("inputFormatUnsupported")},
    {AudioError::InputFormatChanged, QLatin1String("inputFormatChanged")},
    {AudioError::OutputStartFailed, QLatin1String("outputStartFailed")},
    {AudioError::OutputFormatUnsupported, QLatin1String("outputFormatUnsupported")},
    {AudioError::ReferenceCaptureFailed, QLatin1String("referenceCaptureFailed")},
    {AudioError::ReferenceFormatUnsupported, QLatin1String("referenceFormatUnsupported")},
    {AudioError::DriverVersionMismatch, QLatin1String("driverVersionMismatch")},
    {AudioError::CodecUnavailable, QLatin1String("codecUnavailable")},
}};

constexpr Table<AudioMode, 2> kModes{{
    {AudioMode::Speakerphone, QLatin1String("speakerphone")},
    {AudioMode::Headphones, QLatin1String("headphones")},
}};

constexpr Table<RecipientState, 4> kRecipientStates{{
    {RecipientState::Waiting, QLatin1String("waiting")},
    {RecipientState::Listening, QLatin1String("listening")},
    {RecipientState::Refused, QLatin1String("refused")},
    {RecipientState::Lost, QLatin1String("lost")},
}};

constexpr Table<ConsentKind, 3> kConsentKinds{{
    {ConsentKind::Microphone, QLatin1String("microphone")},
    {ConsentKind::Reference, QLatin1String("reference")},
    {ConsentKind::MicrophoneAndReference, QLatin1String("microphoneAndReference")},
}};

} // namespace

QString toText(AudioRole role)
{
  return textOf(kRoles, role);
}

QString toText(AudioStatus status)
{
  return textOf(kStatuses, status);
}

QString toText(AudioError error)
{
  return textOf(kErrors, error);
}

QString toText(AudioMode mode)
{
  return textOf(kModes, mode);
}

QString toText(RecipientState state)
{
  return textOf(kRecipientStates, state);
}

QString toText(ConsentKind kind)
{
  return textOf(kConsentKinds, kind);
}

std::optional<AudioRole> roleFromText(QStringView text)
{
  return valueOf(kRoles, text);
}

std::optional<AudioStatus> statusFromText(QStringView text)
{
  return valueOf(kStatuses, text);
}

std::optional<AudioError> errorFromText(QStringView text)
{
  return valueOf(kErrors, text);
}

std::optional<AudioMode> modeFromText(QStringView text)
{
  return valueOf(kModes, text);
}

std::optional<RecipientState> recipientStateFromText(QStringView text)
{
  return valueOf(kRecipientStates, text);
}

std::optional<ConsentKind> consentKindFromText(QStringView text)
{
  return valueOf(kConsentKinds, text);
}

AudioError reportedError(QStringView text)
{
  return errorFromText(text).value_or(AudioError::InputStartFailed);
}

} // namespace brimlock::audio
