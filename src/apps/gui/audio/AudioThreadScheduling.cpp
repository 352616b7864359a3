#include "gui/audio/AudioThreadScheduling.h"

#include "gui/audio/CoreAudioDevices.h"
#include "gui/audio/sys/ThreadPolicy.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>

namespace brimlock::audio {

void makeThreadTimeCritical()
{
  constexpr std::uint64_t kMs = 1'000'000;
  static const HostTimebase timebase;
  sys::ThreadTimeConstraintPolicy policy;
  policy.period = static_cast<std::uint32_t>(timebase.toTicks(10 * kMs));
  policy.computation = static_cast<std::uint32_t>(timebase.toTicks(2 * kMs));
  policy.constraint = policy.period;
  const int result = sys::threadPolicySetTimeConstraint(policy);
  static std::atomic<bool> told{false};
  if (result != sys::kKernSuccess && !told.exchange(true)) {
    qWarning("audio runs without time-critical scheduling (error %d): a busy computer may interrupt shared "
             "sound",
             result);
  }
}

} // namespace brimlock::audio
