// The platform's thread policies behind the GUI's audio layer (gui/audio/sys/ThreadPolicy.h).
// Time-constraint scheduling becomes the system's real-time round-robin class, just below the
// simulated devices' IO threads: like the platform's, the audio work then keeps its time on a
// machine busy with other work. A process without the right to real-time scheduling is told so
// and its thread stays as it was.

#include "gui/audio/sys/ThreadPolicy.h"
#include "standin/audio/AudioIOThread.h"

#include <pthread.h>
#include <sched.h>

namespace brimlock::audio::sys {

namespace {

using brimlock::standin::AudioIOThread;

// Below the simulated devices' IO threads, as the platform's audio work runs below its devices.
constexpr int kTimeConstraintPriority = AudioIOThread::kPriority / 2;
constexpr int kKernInvalidArgument = 4;

} // namespace

int threadPolicySetTimeConstraint(const ThreadTimeConstraintPolicy &policy)
{
  if (policy.computation == 0 || policy.computation > policy.constraint ||
      (policy.period != 0 && policy.constraint > policy.period)) {
    return kKernInvalidArgument;
  }
  sched_param priority{};
  priority.sched_priority = kTimeConstraintPriority;
  return ::pthread_setschedparam(::pthread_self(), SCHED_RR, &priority) == 0 ? kKernSuccess : kKernFailure;
}

} // namespace brimlock::audio::sys
