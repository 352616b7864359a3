#pragma once

#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <string>

// Gives a test its own settings and state files in a temporary folder and a
// fresh process-wide settings object reading them. Call setUp from the test's
// SetUp (after checking isValid) and tearDown from its TearDown, which leaves a
// fresh settings object for the next test of the same program.
class TemporarySettings
{
public:
  bool isValid() const { return m_dir.isValid(); }

  // programName names the application object made when the test program has none yet.
  void setUp(const char *programName)
  {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static std::string name;
      name = programName;
      static char *argv[] = {name.data(), nullptr};
      new QCoreApplication(argc, argv);
    }
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("XDG_STATE_HOME", path("state").toUtf8());
    Settings::resetForTesting(path("portable-marker"));
    Settings::setSettingsFile(path("settings.conf"));
    Settings::setStateFile(path("state.conf"));
  }

  void tearDown() { Settings::resetForTesting(path("portable-marker")); }

  QString path(const QString &relative) const { return QDir(m_dir.path()).filePath(relative); }

private:
  QTemporaryDir m_dir;
};
