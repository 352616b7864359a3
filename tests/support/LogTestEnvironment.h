#pragma once

#include "runtime/Log.h"
#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

// Gives a test program the process-wide log that the core program's main
// makes right after the platform object, so that code under test can log
// through Log::getInstance(). The log writes to the console at its default
// filter (Info). Tests must not make their own singleton log.
class LogTestEnvironment : public ::testing::Environment
{
public:
  void SetUp() override { m_log = std::make_unique<Log>(true); }
  void TearDown() override { m_log.reset(); }

private:
  std::unique_ptr<Log> m_log;
};

// Defined after the platform object's environment in every program that
// includes this header, so it is set up after it and torn down before it.
inline ::testing::Environment *const g_logTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new LogTestEnvironment);
