#include "runtime/LatencyProbe.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace brimlock::latency {

namespace {

constexpr std::size_t kCapacity = 1 << 16;
constexpr unsigned kStageBits = 3;

// Each slot holds the clock shifted left by kStageBits with the stage below it; 0 is an empty slot.
std::array<std::atomic<std::uint64_t>, kCapacity> s_marks{};
std::atomic<std::size_t> s_next{0};

const std::string &path()
{
  static const std::string value = [] {
    const char *name = std::getenv("TOLVANE_LATENCY_PROBE");
    return std::string(name != nullptr ? name : "");
  }();
  return value;
}

// Read once at start-up; the end of the process writes what was marked.
const bool s_enabled = [] {
  if (path().empty()) {
    return false;
  }
  std::atexit(&writeMarks);
  return true;
}();

} // namespace

void mark(Stage stage)
{
  if (!s_enabled) {
    return;
  }
  const std::size_t slot = s_next.fetch_add(1, std::memory_order_relaxed);
  if (slot >= kCapacity) {
    return;
  }
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  s_marks[slot].store((static_cast<std::uint64_t>(micros) << kStageBits) | static_cast<std::uint64_t>(stage),
                      std::memory_order_release);
}

void writeMarks()
{
  if (!s_enabled) {
    return;
  }
  std::FILE *file = std::fopen(path().c_str(), "a");
  if (file == nullptr) {
    return;
  }
  const std::size_t taken = std::min(s_next.load(std::memory_order_relaxed), kCapacity);
  for (std::size_t i = 0; i < taken; ++i) {
    const std::uint64_t value = s_marks[i].exchange(0, std::memory_order_acquire);
    if (value != 0) {
      std::fprintf(file, "%u %llu\n", static_cast<unsigned>(value & ((1U << kStageBits) - 1)),
                   static_cast<unsigned long long>(value >> kStageBits));
    }
  }
  std::fclose(file);
}

} // namespace brimlock::latency
