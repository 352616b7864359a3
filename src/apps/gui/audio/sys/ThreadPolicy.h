#pragma once

// Mach's thread policies, as the audio feature uses them: time-constraint scheduling for its
// processing thread, the policy audio work has on the platform. One function per platform call,
// meaning and result codes kept.

#include "driver/sys/HostClock.h"

#include <cstdint>

namespace brimlock::audio::sys {

// kern_return_t: KERN_FAILURE (kKernSuccess comes with the host clock).
inline constexpr int kKernFailure = 5;

// thread_time_constraint_policy_data_t: every `period` the thread needs `computation` of the
// processor, done within `constraint` of the period's start; times in host clock ticks.
struct ThreadTimeConstraintPolicy
{
  std::uint32_t period = 0;
  std::uint32_t computation = 0;
  std::uint32_t constraint = 0;
  bool preemptible = true;
};

// thread_policy_set(mach_thread_self(), THREAD_TIME_CONSTRAINT_POLICY, ...): the calling thread
// is scheduled by that policy from now on; kKernSuccess, or the reason it is not.
int threadPolicySetTimeConstraint(const ThreadTimeConstraintPolicy &policy);

} // namespace brimlock::audio::sys
