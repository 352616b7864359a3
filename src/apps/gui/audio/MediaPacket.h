#pragma once

// The packets that pass between the audio worker and the media sessions' streaming threads,
// straight and lock-free: one ring of fixed slots for each direction of each track of a session,
// one thread writing and one reading, so that neither waits for the other and nothing on the
// way allocates or waits for the main thread.

#include "gui/audio/Doorbell.h"
#include "gui/audio/SpscRing.h"

#include <array>
#include <atomic>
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

// 32 packets wait at most: 640 ms of voice, 160 ms of reference. A reader that has nothing else
// to do may sleep until a packet comes (waitForPacket).
class MediaPacketRing : public SpscRing<MediaPacket, 33>
{
public:
  // Producer: publishes the slot freeSlot() returned and wakes a sleeping reader.
  void publish()
  {
    SpscRing::publish();
    m_published.ring();
  }
  // Batches would publish without waking the reader.
  template <typename Fill> bool pushEach(std::uint64_t count, Fill fill) = delete;
  // Consumer: returns once a packet waits or stop is set; whoever sets stop then calls wake().
  void waitForPacket(const std::atomic<bool> &stop)
  {
    m_published.wait([this, &stop] { return size() > 0 || stop.load(); });
  }
  // Any thread, after setting the stop flag the reader waits with.
  void wake() { m_published.ring(); }

private:
  Doorbell m_published;
};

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
