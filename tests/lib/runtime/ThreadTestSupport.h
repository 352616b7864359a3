#pragma once

#include "runtime/Arch.h"
#include "runtime/Thread.h"
#include "support/ArchTestEnvironment.h"
#include "support/FunctionJob.h"

#include <functional>
#include <utility>

inline Thread startThread(std::function<void()> body)
{
  return Thread(std::make_unique<FunctionJob>(std::move(body)));
}

// Polls the predicate until it holds or the time is up; returns whether it held.
template <class Predicate> bool eventually(Predicate predicate, double seconds = 10.0)
{
  const double deadline = Arch::time() + seconds;
  while (!predicate()) {
    if (Arch::time() > deadline) {
      return false;
    }
    Arch::sleep(0.005);
  }
  return true;
}
