#include "gui/audio/SpscRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace brimlock::audio {
namespace {

// An item whose fields must be seen together: a consumer that reads a slot before the producer's
// writes to it are visible finds them out of step.
struct Tagged
{
  std::uint64_t sequence = 0;
  std::uint64_t check = 0;
  std::uint32_t payload[6] = {};
};

Tagged tagged(std::uint64_t sequence)
{
  Tagged item;
  item.sequence = sequence;
  item.check = ~sequence;
  for (std::uint32_t i = 0; i < 6; ++i) {
    item.payload[i] = static_cast<std::uint32_t>(sequence * 7 + i);
  }
  return item;
}

bool intact(const Tagged &item)
{
  for (std::uint32_t i = 0; i < 6; ++i) {
    if (item.payload[i] != static_cast<std::uint32_t>(item.sequence * 7 + i)) {
      return false;
    }
  }
  return item.check == ~item.sequence;
}

template <typename T, std::uint32_t Slots> bool pushOne(SpscRing<T, Slots> &ring, T value)
{
  T *slot = ring.freeSlot();
  if (slot == nullptr) {
    return false;
  }
  *slot = value;
  ring.publish();
  return true;
}

TEST(SpscRing, EmptyRingHasNothingToTake)
{
  SpscRing<int, 4> ring;
  int item = -1;
  EXPECT_FALSE(ring.pop(item));
  EXPECT_EQ(item, -1);
  EXPECT_EQ(ring.popEach(10, [](int) { ADD_FAILURE() << "took from an empty ring"; }), 0u);
  EXPECT_EQ(ring.size(), 0u);
  EXPECT_EQ(ring.freeCount(), 3u);

  // Emptied again after use.
  ASSERT_TRUE(pushOne(ring, 5));
  ASSERT_TRUE(ring.pop(item));
  EXPECT_EQ(item, 5);
  EXPECT_FALSE(ring.pop(item));
  EXPECT_EQ(ring.size(), 0u);
}

// Exercised at every offset of the indexes, so that full, partial and wrapped states all occur
// with the write index both ahead of and behind the read index.
template <std::uint32_t Slots> void checkFullAtEveryOffset()
{
  SpscRing<int, Slots> ring;
  constexpr std::uint32_t capacity = Slots - 1;
  int next = 0;
  int expected = 0;
  for (std::uint32_t offset = 0; offset < 2 * Slots; ++offset) {
    for (std::uint32_t i = 0; i < capacity; ++i) {
      ASSERT_TRUE(pushOne(ring, next++)) << "slots " << Slots << " offset " << offset;
      ASSERT_EQ(ring.size(), i + 1);
      ASSERT_EQ(ring.freeCount(), capacity - i - 1);
    }
    // Full: no slot, and a batch writes nothing at all.
    EXPECT_EQ(ring.freeSlot(), nullptr);
    EXPECT_FALSE(ring.pushEach(1, [](std::uint64_t) { return -1; }));
    EXPECT_EQ(ring.size(), capacity);

    // Taken in order, then empty.
    for (std::uint32_t i = 0; i < capacity; ++i) {
      int item = -1;
      ASSERT_TRUE(ring.pop(item));
      ASSERT_EQ(item, expected++);
    }
    int item = -1;
    EXPECT_FALSE(ring.pop(item));

    // Move both indexes on by one for the next round.
    ASSERT_TRUE(pushOne(ring, next++));
    ASSERT_TRUE(ring.pop(item));
    ASSERT_EQ(item, expected++);
  }
}

TEST(SpscRing, HoldsOneLessThanItsSlotsAndKeepsOrderAcrossTheWrap)
{
  checkFullAtEveryOffset<2>();
  checkFullAtEveryOffset<3>();
  checkFullAtEveryOffset<7>();
  checkFullAtEveryOffset<32>();
}

TEST(SpscRing, BatchesAreAllOrNothingAndWrap)
{
  struct Step
  {
    const char *what;
    bool push;
    std::uint32_t count;
    bool accepted;
    std::uint32_t sizeAfter;
  };
  // Ten slots, nine usable; the batches cross the end of the slots more than once.
  const Step steps[] = {
      {"fill six", true, 6, true, 6},
      {"four more do not fit", true, 4, false, 6},
      {"take five", false, 5, true, 1},
      {"eight fit exactly, wrapping", true, 8, true, 9},
      {"one more does not fit", true, 1, false, 9},
      {"take more than there is", false, 20, true, 0},
      {"nine fit again", true, 9, true, 9},
      {"take them all", false, 9, true, 0},
  };
  SpscRing<std::uint64_t, 10> ring;
  std::uint64_t pushed = 0;
  std::uint64_t taken = 0;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    if (step.push) {
      const std::uint64_t first = pushed;
      const bool accepted = ring.pushEach(step.count, [first](std::uint64_t i) { return first + i; });
      EXPECT_EQ(accepted, step.accepted);
      if (accepted) {
        pushed += step.count;
      }
    } else {
      const std::uint32_t before = ring.size();
      const std::uint32_t count = ring.popEach(step.count, [&taken](std::uint64_t item) {
        EXPECT_EQ(item, taken);
        ++taken;
      });
      EXPECT_EQ(count, std::min(step.count, before));
    }
    EXPECT_EQ(ring.size(), step.sizeAfter);
    EXPECT_EQ(ring.freeCount(), 9 - step.sizeAfter);
  }
  EXPECT_EQ(taken, pushed);
}

TEST(SpscRing, DiscardAndClearDropWhatWasQueued)
{
  SpscRing<int, 8> ring;
  ASSERT_TRUE(ring.pushEach(5, [](std::uint64_t i) { return static_cast<int>(i); }));
  ring.discard();
  EXPECT_EQ(ring.size(), 0u);
  int item = -1;
  EXPECT_FALSE(ring.pop(item));
  // The slots freed by the discard are usable, and what follows comes out first.
  ASSERT_TRUE(ring.pushEach(7, [](std::uint64_t i) { return static_cast<int>(100 + i); }));
  ASSERT_TRUE(ring.pop(item));
  EXPECT_EQ(item, 100);

  ring.clear();
  EXPECT_EQ(ring.size(), 0u);
  EXPECT_FALSE(ring.pop(item));
  ASSERT_TRUE(ring.pushEach(7, [](std::uint64_t i) { return static_cast<int>(200 + i); }));
  ASSERT_TRUE(ring.pop(item));
  EXPECT_EQ(item, 200);
}

// A producer and a consumer on two threads, through a ring small enough to be full and empty
// over and over: every item arrives once, in order and whole. Both sides mix single items with
// batches, as the audio callbacks and their owners do.
TEST(SpscRing, TwoThreadsLoseAndReorderNothing)
{
  constexpr std::uint64_t kItems = 100'000;
  SpscRing<Tagged, 8> ring;
  std::atomic<bool> producerDone{false};

  std::thread producer([&ring, &producerDone] {
    std::uint64_t next = 0;
    while (next < kItems) {
      if (next % 3 == 0) {
        const std::uint64_t count = std::min<std::uint64_t>(1 + next % 5, kItems - next);
        const std::uint64_t first = next;
        if (ring.pushEach(count, [first](std::uint64_t i) { return tagged(first + i); })) {
          next += count;
        } else {
          std::this_thread::yield();
        }
      } else if (Tagged *slot = ring.freeSlot()) {
        *slot = tagged(next++);
        ring.publish();
      } else {
        std::this_thread::yield();
      }
    }
    producerDone.store(true);
  });

  std::uint64_t received = 0;
  std::uint64_t broken = 0;
  std::uint64_t outOfOrder = 0;
  std::uint64_t expected = 0;
  const auto check = [&](const Tagged &item) {
    ++received;
    broken += intact(item) ? 0 : 1;
    outOfOrder += item.sequence == expected ? 0 : 1;
    expected = item.sequence + 1;
  };
  // Until everything arrived, or the producer is through and nothing is left to take.
  while (received < kItems) {
    const bool finished = producerDone.load();
    std::uint32_t taken = 0;
    if (received % 2 == 0) {
      taken = ring.popEach(3, check);
    } else {
      Tagged item;
      if (ring.pop(item)) {
        check(item);
        taken = 1;
      }
    }
    if (taken == 0) {
      if (finished) {
        break;
      }
      std::this_thread::yield();
    }
  }
  producer.join();

  EXPECT_EQ(received, kItems);
  EXPECT_EQ(broken, 0u);
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_EQ(ring.size(), 0u);
}

} // namespace
} // namespace brimlock::audio
