#pragma once

// A ring of Slots items between one producer thread and one consumer thread, lock-free: the
// producer fills free slots and publishes them, the consumer takes published items in order.
// The slots live inside the object, so nothing allocates after construction and either side may
// run on a real-time IO thread. One slot always stays free to tell a full ring from an empty
// one: the ring holds at most Slots - 1 items.
//
// Each index is written by one side only; a side reads its own index relaxed, the other's with
// acquire, and publishes its own with release, so that the items written before a publish are
// seen by the side that reads the index after it.

#include <array>
#include <atomic>
#include <cstdint>

namespace brimlock::audio {

template <typename T, std::uint32_t Slots> class SpscRing
{
  static_assert(Slots >= 2, "one slot always stays free");

public:
  static constexpr std::uint32_t kCapacity = Slots - 1;

  // --- Producer ---

  // The next free slot, to be filled in place and then published; null when the ring is full.
  T *freeSlot()
  {
    const std::uint32_t write = m_write.load(std::memory_order_relaxed);
    if (next(write) == m_read.load(std::memory_order_acquire)) {
      return nullptr;
    }
    return &m_slots[write];
  }
  // Publishes the slot freeSlot() returned.
  void publish() { m_write.store(next(m_write.load(std::memory_order_relaxed)), std::memory_order_release); }

  // Free slots, as the producer sees them (the consumer may free more meanwhile).
  std::uint32_t freeCount() const
  {
    return kCapacity -
           distance(m_read.load(std::memory_order_acquire), m_write.load(std::memory_order_relaxed));
  }
  // Fills count items with fill(i) and publishes them at once; false, and nothing written, when
  // fewer than count slots are free.
  template <typename Fill> bool pushEach(std::uint64_t count, Fill fill)
  {
    if (count > freeCount()) {
      return false;
    }
    std::uint32_t write = m_write.load(std::memory_order_relaxed);
    for (std::uint64_t i = 0; i < count; ++i) {
      m_slots[write] = fill(i);
      write = next(write);
    }
    m_write.store(write, std::memory_order_release);
    return true;
  }

  // --- Consumer ---

  // Copies the oldest item out and frees its slot; false when the ring is empty.
  bool pop(T &item)
  {
    const std::uint32_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_write.load(std::memory_order_acquire)) {
      return false;
    }
    item = m_slots[read];
    m_read.store(next(read), std::memory_order_release);
    return true;
  }
  // Hands up to max of the oldest items to take(item), in order, and frees their slots at once;
  // the number taken.
  template <typename Take> std::uint32_t popEach(std::uint32_t max, Take take)
  {
    std::uint32_t read = m_read.load(std::memory_order_relaxed);
    const std::uint32_t write = m_write.load(std::memory_order_acquire);
    std::uint32_t taken = 0;
    for (; taken < max && read != write; ++taken) {
      take(static_cast<const T &>(m_slots[read]));
      read = next(read);
    }
    m_read.store(read, std::memory_order_release);
    return taken;
  }
  // Drops every item published so far.
  void discard() { m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release); }

  // --- Either side ---

  // Items published and not yet taken, at the moment of the call.
  std::uint32_t size() const
  {
    return distance(m_read.load(std::memory_order_acquire), m_write.load(std::memory_order_acquire));
  }
  // Empties the ring; only while neither side runs.
  void clear()
  {
    m_read.store(0);
    m_write.store(0);
  }

private:
  static constexpr std::uint32_t next(std::uint32_t index) { return index + 1 == Slots ? 0 : index + 1; }
  static constexpr std::uint32_t distance(std::uint32_t read, std::uint32_t write)
  {
    return write >= read ? write - read : write + Slots - read;
  }

  std::array<T, Slots> m_slots{};
  // Apart, so that the two sides do not share a cache line.
  alignas(64) std::atomic<std::uint32_t> m_read{0};
  alignas(64) std::atomic<std::uint32_t> m_write{0};
};

} // namespace brimlock::audio
