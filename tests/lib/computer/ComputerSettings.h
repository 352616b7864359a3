#pragma once

#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Gives a test its own settings and state files in a temporary folder, and a
// fresh settings object reading them.
class ComputerSettings : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "tolvane_computer_tests";
      static char *argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    ASSERT_TRUE(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("XDG_STATE_HOME", path("state").toUtf8());
    Settings::resetForTesting(path("portable-marker"));
    Settings::setSettingsFile(path("settings.conf"));
    Settings::setStateFile(path("state.conf"));
  }

  void TearDown() override { Settings::resetForTesting(path("portable-marker")); }

  QString path(const QString &relative) const { return QDir(m_dir.path()).filePath(relative); }

private:
  QTemporaryDir m_dir;
};
