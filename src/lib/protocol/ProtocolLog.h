#pragma once

// Logging from the protocol layer: one line through the process's log, when
// one exists (code that runs before the log is made, or without one in a
// test, writes nothing).

#include "runtime/Log.h"

#define PROTOCOL_LOG(...)                                                                                    \
  do {                                                                                                       \
    if (Log *protocolLog_ = Log::getInstance()) {                                                            \
      protocolLog_->print(nullptr, 0, __VA_ARGS__);                                                          \
    }                                                                                                        \
  } while (false)
