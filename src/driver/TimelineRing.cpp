#include "driver/TimelineRing.h"

#include <bit>
#include <cmath>

namespace tolvane::audio {

namespace {

constexpr std::uint64_t kEmptyWord = 0xFFFFFFFF00000000ull;

std::uint32_t highWord(std::uint64_t frame)
{
  return static_cast<std::uint32_t>(frame >> 32);
}

std::uint32_t lowWord(std::uint64_t frame)
{
  return static_cast<std::uint32_t>(frame & 0xFFFFFFFFu);
}

} // namespace

TimelineRing::TimelineRing()
{
  // No slot can be read before its first write: every slot epoch is 0 and the ring's is 1.
  for (std::uint32_t s = 0; s < kSlots; ++s) {
    m_words[s].store(kEmptyWord, std::memory_order_relaxed);
    m_slotEpochs[s].store(0, std::memory_order_relaxed);
    m_slotFrameHighs[s].store(0, std::memory_order_relaxed);
    m_sequences[s].store(0, std::memory_order_relaxed);
  }
}

void TimelineRing::clear(std::uint64_t frame)
{
  m_floor.store(frame, std::memory_order_release);
  m_epoch.fetch_add(1, std::memory_order_acq_rel);
}

void TimelineRing::write(std::uint64_t frame, const float *samples, std::uint32_t count)
{
  // A write that began before a clear keeps the old epoch and so stays unreadable.
  const std::uint32_t epoch = m_epoch.load(std::memory_order_acquire);
  for (std::uint32_t i = 0; i < count; ++i) {
    const float value = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    const std::uint64_t f = frame + i;
    const std::uint64_t s = f & kSlotMask;
    m_sequences[s].fetch_add(1, std::memory_order_acq_rel);
    m_slotEpochs[s].store(0, std::memory_order_release);
    m_slotFrameHighs[s].store(highWord(f), std::memory_order_release);
    m_words[s].store(std::uint64_t{lowWord(f)} << 32 | std::bit_cast<std::uint32_t>(value),
                     std::memory_order_release);
    m_slotEpochs[s].store(epoch, std::memory_order_release);
    m_sequences[s].fetch_add(1, std::memory_order_release);
  }
}

float TimelineRing::read(std::uint64_t frame) const
{
  if (frame < m_floor.load(std::memory_order_acquire)) {
    return 0.0f;
  }
  const std::uint32_t epoch = m_epoch.load(std::memory_order_acquire);
  const std::uint64_t s = frame & kSlotMask;
  const std::uint64_t sequence = m_sequences[s].load(std::memory_order_acquire);
  if ((sequence & 1) != 0) {
    return 0.0f;
  }
  if (m_slotEpochs[s].load(std::memory_order_acquire) != epoch ||
      m_slotFrameHighs[s].load(std::memory_order_acquire) != highWord(frame)) {
    return 0.0f;
  }
  const std::uint64_t word = m_words[s].load(std::memory_order_acquire);
  // Whatever changed while the word was loaded makes it untrustworthy: no retry, just silence.
  if (m_sequences[s].load(std::memory_order_acquire) != sequence ||
      m_slotFrameHighs[s].load(std::memory_order_acquire) != highWord(frame) ||
      m_slotEpochs[s].load(std::memory_order_acquire) != epoch ||
      m_epoch.load(std::memory_order_acquire) != epoch) {
    return 0.0f;
  }
  if (static_cast<std::uint32_t>(word >> 32) != lowWord(frame)) {
    return 0.0f;
  }
  return std::bit_cast<float>(static_cast<std::uint32_t>(word & 0xFFFFFFFFu));
}

} // namespace tolvane::audio
