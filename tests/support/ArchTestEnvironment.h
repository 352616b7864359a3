#pragma once

#include "runtime/Arch.h"

#include <gtest/gtest.h>

#include <memory>

// The core's platform object exists once per process, made on the main thread before anything
// else and destroyed last, as the core program's main does. Including this header in a test
// program gives it that Arch for every test; tests must not make their own.
class ArchTestEnvironment : public ::testing::Environment
{
public:
  void SetUp() override { m_arch = std::make_unique<Arch>(); }
  void TearDown() override { m_arch.reset(); }

private:
  std::unique_ptr<Arch> m_arch;
};

inline ::testing::Environment *const g_archTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new ArchTestEnvironment);
