#pragma once

// One WebRTC peer connection of an audio session, pinned to the peer that the audio control
// channel established: the peer's DTLS certificate must have the control channel's fingerprint,
// and only host UDP candidates on the peer's known address are used.
//
// Tracks (both optional, chosen by the offering side):
//  - "voice": Opus, payload type 111, sent by the offering side (the audio source); one frame is
//    one Opus packet of 1 to 1275 bytes;
//  - "reference": "L16/48000/2", payload type 97, sent by the answering side (the recipient);
//    960 bytes sent per frame (5 ms of big-endian stereo 16-bit samples), 1 to 960 accepted.
// The timestamp of every frame is its RTP timestamp (48 kHz sample frames), passed through
// unchanged in both directions.
//
// Signalling messages (JSON objects, every value a string):
//   {"type":"sdp","sessionId":…,"sdpType":"offer"|"answer","sdp":…}
//   {"type":"candidate","sessionId":…,"candidate":"a=candidate:…","mid":…}
//
// Threads: every operation, the destructor and every signal run on the main thread. The media
// machinery runs on its own threads, time-critical where they carry the media (as the audio
// worker is). The packets pass between those threads and the audio worker through the session's
// rings, never through the main thread; the rest reaches the session only through calls posted
// to the main thread (MainThreadCalls, run in the order posted), each guarded by a QPointer to
// the session: deleting a session emits nothing, and calls that arrive afterwards do nothing.
// Media uses UDP ports 24802 to 24833.
//
// Sending: the streaming thread of each track this side sends takes the packets the worker
// writes into its ring ("voiceOut", "referenceOut") as they come, and drops those of no use any
// more: without a connection, voice of another generation than the session's (see
// setVoiceGeneration) or captured over 150 ms before, reference captured over 40 ms before or
// not of exactly 960 bytes. Receiving: every frame of a received track goes into its ring
// ("voiceIn", "referenceIn"), for the worker, with its arrival time; while 32 wait, new ones are
// dropped, and so are frames that arrive without a connection.

#include "gui/audio/MediaPacket.h"
#include "gui/audio/session/SessionTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace brimlock::audio {

class MediaSession : public QObject
{
  Q_OBJECT

public:
  // Builds the peer connection: bound to bindAddress, accepting only peerAddress, expecting the
  // peer's certificate SHA-256 fingerprint peerFingerprint (hexadecimal, any case, no
  // separators) and presenting the certificate and key of the PEM file certificatePath.
  // Throws std::runtime_error when the file holds no usable certificate and key or the media
  // machinery cannot be set up.
  MediaSession(const QString &sessionId, const QString &bindAddress, const QString &peerAddress,
               const QString &peerFingerprint, const QString &certificatePath, QObject *parent = nullptr);
  ~MediaSession() override;

  MediaSession(const MediaSession &) = delete;
  MediaSession &operator=(const MediaSession &) = delete;

  // The offering side, once, before any remote description: adds the tracks asked for and starts
  // the offer, which signaling emits once it is made (then the candidates). False when the
  // tracks cannot be added or the session already has a description.
  bool offer(bool voice, bool reference);

  // Takes one incoming "sdp" or "candidate" message. False when it is refused (another session
  // id, a text too long or holding a NUL character, an unknown type, a description without the
  // peer's SHA-256 fingerprint or that does not parse, a description out of turn: an offer to a
  // session that offered or has a description already, an answer to one that did not offer or
  // has one). A candidate that is not a host UDP candidate on the peer's address is ignored
  // (true), in a message or inside a description. A remote offer is answered through signaling.
  //
  // Neither offer nor signal waits for the media machinery: the descriptions are made and set in
  // the background, one after another and in the order asked for, and messages taken meanwhile
  // wait their turn. Should the machinery turn a step down, the session ends with "failed".
  bool signal(const QJsonObject &message);

  // The session's four rings; each exists, and keeps its place, for the session's whole life.
  // Only the tracks that the negotiation set up carry anything.
  MediaRings rings() const;
  // The voice generation whose packets are sent (0 at first); packets of any other are dropped,
  // also those already waiting.
  void setVoiceGeneration(std::uint64_t generation);
  // voiceSent comes for the next voice packet handed to the network (as it does for the first).
  void reportNextVoiceSent();
  // The newest RTP timestamp of the voice received, in wrap-around order (late or repeated
  // frames do not move it back); 0 before any.
  std::uint32_t newestVoiceTimestamp() const;

  // True while the connection is up and the peer's certificate has been checked.
  bool connected() const;

signals:
  // An outgoing "sdp" or "candidate" message of this session, for the peer.
  void signaling(const QJsonObject &message);
  // A voice packet was handed to the network: the first one, and the next one after each
  // reportNextVoiceSent.
  void voiceSent();
  // The reference packet of RTP timestamp `timestamp` was captured at capturedAt (audioNowNs):
  // with the first packet sent, then whenever a packet's capture time is more than 50 ms after
  // the last pair's. It may come after the packet.
  void referenceCaptured(std::uint32_t timestamp, std::uint64_t capturedAt);
  // The connection's state (Other while it is on its way up). A peer presenting another
  // certificate than the expected one, or a description that the media machinery turned down,
  // gives Failed, and the connection is closed.
  void stateChanged(brimlock::audio::MediaState state);

private:
  class Impl;
  std::shared_ptr<Impl> m_impl;
};

} // namespace brimlock::audio
