#pragma once

// The simulated workspace notification center behind gui/audio/sys/Workspace.h.
//
// A test posts a notification from the thread that plays the main thread; every block observing
// that name runs there before post returns, as the main operation queue would run them.
// Thread-safe.

#include <cstddef>
#include <string>

namespace brimlock::standin {

class SimulatedWorkspace
{
public:
  // Forgets every observer.
  static void reset();
  static void post(const std::string &name);
  // Observers registered and not removed.
  static std::size_t observerCount();
};

} // namespace brimlock::standin
