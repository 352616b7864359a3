#pragma once

// Which packets go to which media session. The packets pass between the audio worker and the
// media sessions' own threads through rings, never through the main thread, so a busy main
// thread does not hold the sound up. The router joins a row's media session to the worker with
// only the tracks of the row's roles, lets it go again, and hands every media session the voice
// generation, so that packets captured before a mute, a restart or a stop are never sent.

#include "gui/audio/MediaPacket.h"
#include "gui/audio/session/SessionTable.h"

#include <cstdint>

namespace brimlock::audio {

class AudioWorker;

class MediaRouter
{
public:
  explicit MediaRouter(AudioWorker &worker) : m_worker(worker) {}

  // The rings of a media session that a row with these roles uses; the others stay unconnected.
  static MediaRings ringsFor(const SessionRoles &roles, const MediaRings &all);

  // The row's media session (made) joins the worker under the current generation.
  void attach(Session &row, std::uint64_t generation);
  // The worker lets go of the rings of the row's media session.
  void detach(const QString &sessionId);
  // A new generation reaches every media session at once.
  void publishGeneration(const SessionTable &table, std::uint64_t generation);
  // After a resume, every voice recipient's media session reports its next packet sent.
  void reportNextVoiceSent(const SessionTable &table);

private:
  AudioWorker &m_worker;
};

} // namespace brimlock::audio
