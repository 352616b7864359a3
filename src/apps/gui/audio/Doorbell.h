#pragma once

// Wakes one thread that sleeps until another has something for it, without a lock on either
// side. ring() never waits and makes a system call only while the other thread sleeps (one
// write() to a non-blocking pipe), so the audio worker may ring after every packet it hands over;
// wait() sleeps in poll() until a ring, unless the work it waits for is there already. A pipe
// rather than a condition variable, whose waker would have to take the sleeper's mutex to be sure
// to be heard; rather than a futex or an eventfd, which only Linux has.
//
// The sleeper says it sleeps before it looks for work one last time, and the waker takes that
// word back after it has published its work, both by an exchange of one flag: whichever comes
// second sees the other (the sleeper the work, the waker the sleeper), so a ring is never lost.
//
// Threads: one thread waits, any thread rings.

#include <atomic>

namespace brimlock::audio {

class Doorbell
{
public:
  // Throws std::runtime_error when the process has no file descriptors left.
  Doorbell();
  ~Doorbell();
  Doorbell(const Doorbell &) = delete;
  Doorbell &operator=(const Doorbell &) = delete;

  // After the work is published.
  void ring();
  // Returns at once when ready() is true, else once the bell has rung (maybe for work seen
  // already: the caller looks again).
  template <typename Ready> void wait(Ready ready)
  {
    m_sleeping.exchange(true, std::memory_order_acq_rel);
    if (!ready()) {
      sleep();
    }
    m_sleeping.store(false, std::memory_order_relaxed);
  }

private:
  void sleep();

  int m_read = -1;
  int m_write = -1;
  std::atomic<bool> m_sleeping{false};
};

} // namespace brimlock::audio
