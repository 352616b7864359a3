#include "runtime/Arch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

std::atomic<Arch *> s_instance{nullptr};

constexpr long long kNanosPerMilli = 1000000;
constexpr long long kNanosPerSecond = 1000000000;
// A sleep wakes at least this often to look for a cancellation whose wake-up signal arrived
// just before it started sleeping.
constexpr long long kSleepSliceNanos = 100 * kNanosPerMilli;

long long monotonicNanos()
{
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

void cancellationPoint()
{
  if (ArchMultithreadPosix *layer = ArchMultithreadPosix::getInstance()) {
    layer->testCancelThread();
  }
}

// glibc offers the GNU form of strerror_r, other systems the POSIX one.
[[maybe_unused]] std::string messageOf(const char *text, const char *)
{
  return text;
}

[[maybe_unused]] std::string messageOf(int status, const char *buffer)
{
  return status == 0 ? std::string(buffer) : std::string("Unknown error");
}

} // namespace

Arch::Arch()
{
  s_instance = this;
}

Arch::~Arch()
{
  Arch *self = this;
  s_instance.compare_exchange_strong(self, nullptr);
}

Arch *Arch::getInstance()
{
  return s_instance;
}

void Arch::sleep(double seconds)
{
  cancellationPoint();
  if (seconds < 0.0) {
    return;
  }
  const auto millis = static_cast<long long>(seconds * 1000.0);
  if (millis < 1) {
    return;
  }

  const long long deadline = monotonicNanos() + millis * kNanosPerMilli;
  for (long long now = monotonicNanos(); now < deadline; now = monotonicNanos()) {
    const long long wake = std::min(deadline, now + kSleepSliceNanos);
    timespec until{};
    until.tv_sec = static_cast<time_t>(wake / kNanosPerSecond);
    until.tv_nsec = static_cast<long>(wake % kNanosPerSecond);
    // Interrupted by the thread layer's wake-up signal when the thread is cancelled.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    cancellationPoint();
  }
}

double Arch::time()
{
  return static_cast<double>(monotonicNanos() / 1000) / 1e6;
}

std::string errorToString(int error)
{
  char buffer[256] = {};
  return messageOf(strerror_r(error, buffer, sizeof(buffer)), buffer);
}
