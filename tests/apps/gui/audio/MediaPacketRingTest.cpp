// A reader that sleeps on an empty packet ring wakes for every packet the writer publishes,
// however the two meet, and for the stop it is told of.

#include "gui/audio/MediaPacket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

namespace brimlock::audio {
namespace {

// The reader takes packets until it has count of them or stop is set; the number it took.
std::uint32_t readUntil(MediaPacketRing &ring, std::uint32_t count, const std::atomic<bool> &stop)
{
  std::uint32_t taken = 0;
  while (taken < count && !stop.load()) {
    ring.popEach(MediaPacketRing::kCapacity, [&taken](const MediaPacket &packet) {
      EXPECT_EQ(packet.timestamp, taken) << "in order, none lost";
      ++taken;
    });
    if (taken < count) {
      ring.waitForPacket(stop);
    }
  }
  return taken;
}

// The writer publishes now in bursts, now one at a time with pauses from none to a fifth of a
// millisecond, so that packets come as the reader looks, as it goes to sleep and while it sleeps.
// A lost wake-up leaves the reader asleep: the test then stops it and fails instead of hanging.
TEST(MediaPacketRing, ASleepingReaderGetsEveryPacketWheneverItComes)
{
  constexpr std::uint32_t kPackets = 20000;
  auto ring = std::make_unique<MediaPacketRing>();
  std::atomic<bool> stop{false};
  std::future<std::uint32_t> reader =
      std::async(std::launch::async, [&] { return readUntil(*ring, kPackets, stop); });
  for (std::uint32_t sent = 0; sent < kPackets;) {
    MediaPacket *slot = ring->freeSlot();
    if (slot == nullptr) {
      std::this_thread::yield();
      continue;
    }
    slot->timestamp = sent++;
    ring->publish();
    if (sent % 7 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(sent % 200));
    } else if (sent % 3 == 0) {
      std::this_thread::yield();
    }
  }
  const bool done = reader.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  stop.store(true);
  ring->wake();
  EXPECT_TRUE(done) << "the reader slept through a packet";
  EXPECT_EQ(reader.get(), kPackets);
}

// A reader asleep on a ring that gets nothing more leaves when told to stop.
TEST(MediaPacketRing, ASleepingReaderLeavesWhenStopped)
{
  for (const int pauseUs : {0, 50, 2000}) {
    SCOPED_TRACE(pauseUs);
    MediaPacketRing ring;
    std::atomic<bool> stop{false};
    std::future<std::uint32_t> reader =
        std::async(std::launch::async, [&] { return readUntil(ring, 1, stop); });
    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    stop.store(true);
    ring.wake();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(reader.get(), 0u);
  }
}

} // namespace
} // namespace brimlock::audio
