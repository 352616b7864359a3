#pragma once

#include "runtime/Log.h"

namespace brimlock::computer {

// Writes a line to the process's log. The keyboard layer also works where no
// log has been made (a tool, a test of this layer), and then writes nothing.
template <typename... Args> void log(const char *format, Args... args)
{
  if (Log *instance = Log::getInstance()) {
    instance->print(nullptr, 0, format, args...);
  }
}

} // namespace brimlock::computer
