#pragma once

// Logging from the client end of a connection: one line through the process's
// log, when one exists (a test without a log writes nothing).

#include "runtime/Log.h"

namespace brimlock::client {

template <typename... Args> void log(const char *format, Args... args)
{
  if (Log *instance = Log::getInstance()) {
    instance->print(nullptr, 0, format, args...);
  }
}

} // namespace brimlock::client
