#pragma once

#include "runtime/Arch.h"
#include "runtime/IJob.h"
#include "runtime/Thread.h"
#include "support/ArchTestEnvironment.h"

#include <functional>
#include <utility>

// A job made of a callable, for tests.
class FunctionJob : public IJob
{
public:
  explicit FunctionJob(std::function<void()> body) : m_body(std::move(body)) {}
  void run() override { m_body(); }

private:
  std::function<void()> m_body;
};

inline Thread startThread(std::function<void()> body)
{
  return Thread(new FunctionJob(std::move(body)));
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
