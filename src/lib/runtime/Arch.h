#pragma once

#include "runtime/ArchLogUnix.h"
#include "runtime/ArchMultithreadPosix.h"
#include "runtime/ArchNetworkBSD.h"

#include <string>

// The core program's single platform object: the system log, the thread layer and the socket
// layer in one object that every component finds through Arch::getInstance(), plus the clock.
//
// main makes exactly one, before the log and everything else of the core, and destroys it
// last. sleep, time and errorToString may be called from any thread.
class Arch : public ArchLogUnix, public ArchMultithreadPosix, public ArchNetworkBSD
{
public:
  Arch();
  Arch(const Arch &) = delete;
  Arch &operator=(const Arch &) = delete;
  ~Arch() override;

  static Arch *getInstance();

  // A cancellation point, then a sleep of the whole milliseconds in seconds (none below 1 ms or
  // for a negative duration). A cancellation requested during the sleep ends it within 0.1 s
  // by ThreadCancelException.
  static void sleep(double seconds);

  // Seconds on a monotonic clock with microsecond resolution; only differences are meaningful.
  static double time();
};

// The system's message text for an error number.
std::string errorToString(int error);
