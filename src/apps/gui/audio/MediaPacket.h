#pragma once

// The packets that pass between the audio worker and the media sessions' streaming threads,
// straight and lock-free: one ring of fixed slots for each direction of each track of a session,
// one thread writing and one reading, so that neither waits for the other and nothing on the
// way allocates or waits for the main thread.

#include "gui/audio/SpscRing.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brimlock::audio {

struct MediaPacket
{
  // The largest payload: an Opus packet; a reference packet is 960 bytes.
  static constexpr std::uint32_t kMaxBytes = 1275;

  std::uint32_t size = 0;
  // The RTP timestamp (48 kHz frames).
  std::uint32_t timestamp = 0;
  // Sent: when its first sample was captured; received: when it arrived (audioNowNs).
  std::uint64_t timeNs = 0;
  // Sent voice: the source generation it was captured under.
  std::uint64_t generation = 0;
  std::array<char, kMaxBytes> bytes{};
};

// 32 packets wait at most: 640 ms of voice, 160 ms of reference.
using MediaPacketRing = SpscRing<MediaPacket, 33>;

// The rings of one session, each one shared by the worker and the session's streaming thread;
// null where the session carries nothing that way.
struct MediaRings
{
  std::shared_ptr<MediaPacketRing> voiceOut;
  std::shared_ptr<MediaPacketRing> referenceOut;
  std::shared_ptr<MediaPacketRing> voiceIn;
  std::shared_ptr<MediaPacketRing> referenceIn;
};

} // namespace brimlock::audio
