#pragma once

// The words of audio sharing as the code uses them: the pipelines' roles and statuses, the error
// codes, the sharing mode, the life of a session and of a recipient, the kind of a consent and a
// media session's connection state. Their texts exist only where the page's state is made, where
// a session message is written or read, and where the audio back end reports in text
// (SessionText.h). The reports of the audio worker and of a media session carry them across
// threads in queued signals, so they are meta-types.

#include <QMetaType>

namespace brimlock::audio {

// The pipeline a status report is about.
enum class AudioRole { Source, Receiver, Reference };

// What a pipeline (or the microphone test) is doing.
enum class AudioStatus { Idle, Starting, Sharing, Receiving, Monitoring };

// Why something failed or ended. None is success (the empty code).
enum class AudioError {
  None,
  // Choices and starts.
  StopBeforeConfigure,
  InvalidMode,
  TooManyRecipients,
  InvalidRecipient,
  InvalidDevice,
  SettingsReadOnly,
  NoRecipients,
  ReferenceUnavailable,
  PeerUnavailable,
  PeerLimit,
  InvalidAddress,
  UnknownAudioCommand,
  AmbiguousConsent,
  // Sessions.
  HandshakeFailed,
  RequestRejected,
  ReceiverBusy,
  DriverNotInstalled,
  // Devices, the worker and the system.
  InputUnavailable,
  MicrophonePermissionRequired,
  SystemSleep,
  InputStartFailed,
  InputFormatUnsupported,
  InputFormatChanged,
  OutputStartFailed,
  OutputFormatUnsupported,
  ReferenceCaptureFailed,
  ReferenceFormatUnsupported,
  DriverVersionMismatch,
  CodecUnavailable,
};

// Where the echo reference comes from: the speakers nearby (speakerphone) or none (headphones).
enum class AudioMode { Speakerphone, Headphones };

// One session's life: asked (and, on a recipient, waiting for consent), accepted (its media
// session made), connected (its media session came up once; a connected session never expires).
enum class SessionState { Requested, Accepted, Connected };

// One voice recipient of this computer's share, as its page shows it.
enum class RecipientState { Waiting, Listening, Refused, Lost };

// What a request waiting for consent asks for.
enum class ConsentKind { Microphone, Reference, MicrophoneAndReference };

// A media session's connection as it reports it; Other stands for the states on the way up.
enum class MediaState { Other, Connected, Disconnected, Failed, Closed };

} // namespace brimlock::audio

Q_DECLARE_METATYPE(brimlock::audio::AudioRole)
Q_DECLARE_METATYPE(brimlock::audio::AudioStatus)
Q_DECLARE_METATYPE(brimlock::audio::AudioError)
Q_DECLARE_METATYPE(brimlock::audio::MediaState)
