#pragma once

// One row of the session table: one session of this computer with one peer, for one stream.

#include "gui/audio/MediaSession.h"
#include "gui/audio/session/SessionClock.h"
#include "gui/audio/session/SessionTypes.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace brimlock::audio {

// What a session does, fixed when it is made. A source's row sends voice to a recipient and/or
// receives its reference peer's playback; a recipient's row (incoming) plays the source's voice
// and/or sends its own playback back.
struct SessionRoles
{
  bool incoming = false;
  bool sendVoice = false;
  bool receiveVoice = false;
  bool sendReference = false;
  bool receiveReference = false;
};

// Where the peer is, from the control channel's peer list: the media session expects exactly
// that address and certificate.
struct SessionPeer
{
  QString host;
  QString localAddress;
  QString fingerprint;
};

// A recipient's playback of the source's voice: muted here by the user, or by the source.
struct PlaybackMute
{
  bool local = false;
  bool remote = false;
};

struct Session
{
  // A recipient mutes its playback from the frame after the newest one it received.
  static constexpr std::uint32_t kVoiceFrame = 960;

  QString sessionId;
  QString peerId;
  SessionPeer peer;
  // On the source, its reference device (sent in the request); on the recipient, the output
  // device to capture as the speaker reference.
  QString outputId;
  // Recipient only: the driver's bridge device when the request came.
  QString playbackOutputId;
  SessionRoles roles;
  SessionState state = SessionState::Requested;
  // When the row was made, and again when it was accepted: its expiry counts from there.
  std::uint64_t startedNs = 0;
  PlaybackMute playback;
  // Made at acceptance; deleting the row deletes it.
  std::unique_ptr<MediaSession> media;
  // A source's row with its reference peer only.
  SessionClock clock;

  bool accepted() const { return state != SessionState::Requested; }
  bool connected() const { return state == SessionState::Connected; }
  bool waitsForConsent() const { return roles.incoming && !accepted(); }
  // When it fails, all audio of the computer ends: a source's row with its reference peer, and a
  // recipient's row once accepted, when its pipelines run. A request still waiting for consent
  // runs nothing, so its end (the source's "stopAudio", expiry, a lost peer) only withdraws it;
  // a source's plain voice row is not critical either.
  bool critical() const
  {
    return roles.receiveReference || (accepted() && (roles.receiveVoice || roles.sendReference));
  }
  std::uint32_t muteFrom() const { return (media ? media->newestVoiceTimestamp() : 0) + kVoiceFrame; }
  ConsentKind consentKind() const
  {
    if (!roles.sendReference)
      return ConsentKind::Microphone;
    return roles.receiveVoice ? ConsentKind::MicrophoneAndReference : ConsentKind::Reference;
  }
};

} // namespace brimlock::audio
