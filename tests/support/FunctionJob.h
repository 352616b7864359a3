#pragma once

#include "runtime/IJob.h"

#include <functional>
#include <utility>

// A thread job made of a callable, for tests that start a Thread.
class FunctionJob : public IJob
{
public:
  explicit FunctionJob(std::function<void()> body) : m_body(std::move(body)) {}
  void run() override { m_body(); }

private:
  std::function<void()> m_body;
};
