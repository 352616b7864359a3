#pragma once

#include "standin/SimulatedComputer.h"

#include <gtest/gtest.h>

// Every test starts on a freshly started simulated Mac.
class SimulatorReset : public ::testing::EmptyTestEventListener
{
public:
  void OnTestStart(const ::testing::TestInfo &) override
  {
    brimlock::standin::SimulatedComputer::instance().reset();
  }
};

inline const bool g_simulatorResetInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SimulatorReset);
  return true;
}();
