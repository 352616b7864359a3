#pragma once

#include "settings/Settings.h"
#include "support/QtApplication.h"

#include <QDir>
#include <QTemporaryDir>

// Gives a test, benchmark or fuzz target its own settings and state in a
// temporary folder and a fresh process-wide settings object reading them.
// Call setUp (or setUpDefaultLocations) from the test's SetUp, after checking
// isValid, and tearDown from its TearDown, which leaves a fresh settings object
// for the next test of the same program.
class TemporarySettings
{
public:
  bool isValid() const { return m_dir.isValid(); }

  // The settings and state files are "settings.conf" and "state.conf" in the folder.
  // programName names the application object made when the program has none yet.
  void setUp(const char *programName)
  {
    setUpDefaultLocations(programName);
    Settings::setSettingsFile(path("settings.conf"));
    Settings::setStateFile(path("state.conf"));
  }

  // Only the folders are the test's own ("home", "config" and "state" as HOME,
  // XDG_CONFIG_HOME and XDG_STATE_HOME): the settings object finds its files where it
  // looks by default.
  void setUpDefaultLocations(const char *programName)
  {
    ensureQtApplication(programName);
    qputenv("HOME", path("home").toUtf8());
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("XDG_STATE_HOME", path("state").toUtf8());
    Settings::resetForTesting(portableMarker());
  }

  void tearDown() { Settings::resetForTesting(portableMarker()); }

  QString path(const QString &relative) const { return QDir(m_dir.path()).filePath(relative); }

  // The file whose presence would make the settings portable (absent unless a test writes it).
  QString portableMarker() const { return path("app/settings/Tolvane.conf"); }

private:
  QTemporaryDir m_dir;
};
