#pragma once

#include "support/TemporarySettings.h"

#include <gtest/gtest.h>

// Gives a test its own settings and state files in a temporary folder, and a
// fresh settings object reading them.
class ComputerSettings : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_computer_tests");
  }

  void TearDown() override { m_settings.tearDown(); }

  QString path(const QString &relative) const { return m_settings.path(relative); }

private:
  TemporarySettings m_settings;
};
