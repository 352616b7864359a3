#pragma once

// A mono ring of float samples keyed by absolute frame number, shared lock-free between one
// writer and any number of readers.
//
// Each of the 16384 slots is a sequence lock whose readers never wait or retry: a reader that
// meets a write in progress on its slot, a slot last written for another frame, or a slot
// written before the last clear gets 0.0 for that frame. A sample read back is therefore always
// exactly the one written for that frame since the last clear, or 0.0.
//
// Threads: write from one thread at a time; read from any thread, concurrently with the writer;
// clear from any thread. No call allocates, locks or blocks.

#include <array>
#include <atomic>
#include <cstdint>

namespace tolvane::audio {

class TimelineRing
{
public:
  static constexpr std::uint32_t kSlots = 16384;

  TimelineRing();
  TimelineRing(const TimelineRing &) = delete;
  TimelineRing &operator=(const TimelineRing &) = delete;

  // Makes every sample written so far unreadable and forbids reads below frame.
  void clear(std::uint64_t frame);
  // Stores samples[i] at frame + i; NaN and infinities are stored as 0.0.
  void write(std::uint64_t frame, const float *samples, std::uint32_t count);
  // The sample written for exactly this frame since the last clear, or 0.0.
  float read(std::uint64_t frame) const;

private:
  static constexpr std::uint64_t kSlotMask = kSlots - 1;

  // Low 32 bits of the frame in the high half, the sample's bit pattern in the low half.
  std::array<std::atomic<std::uint64_t>, kSlots> m_words;
  // The ring epoch the slot was written under; 0 while a write is in progress.
  std::array<std::atomic<std::uint32_t>, kSlots> m_slotEpochs;
  std::array<std::atomic<std::uint32_t>, kSlots> m_slotFrameHighs;
  // Odd while the slot is being written.
  std::array<std::atomic<std::uint64_t>, kSlots> m_sequences;
  std::atomic<std::uint32_t> m_epoch{1};
  std::atomic<std::uint64_t> m_floor{0};
};

} // namespace tolvane::audio
