#pragma once

#include "runtime/Log.h"

namespace brimlock::server {

// Writes a line to the process's log; nothing where no log has been made
// (a test of the server without a log).
template <typename... Args> void log(const char *format, Args... args)
{
  if (Log *instance = Log::getInstance()) {
    instance->print(nullptr, 0, format, args...);
  }
}

} // namespace brimlock::server
