#pragma once

#include "runtime/Log.h"

namespace brimlock::core {

// Writes one line to the process's log (format "%z<level digit>..." as Log::print takes it);
// nothing when no log has been made.
template <typename... Args> void log(const char *format, Args... args)
{
  if (Log *instance = Log::getInstance()) {
    instance->print(nullptr, 0, format, args...);
  }
}

} // namespace brimlock::core
