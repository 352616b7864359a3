#pragma once

#include "settings/Settings.h"
#include "support/ArchTestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

// Gives a test its own settings and state files in a temporary folder and a
// fresh settings object reading them, and lets it declare the computers of
// the layout there, as the GUI does.
class ServerSettings : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "tolvane_server_tests";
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

  // A computer group of the settings, as the GUI writes it.
  static void addComputer(const std::string &name, const QStringList &aliases = {})
  {
    const QString text = QString::fromStdString(name);
    Settings::setValue(Settings::Computer::Name.arg(text), text);
    if (!aliases.isEmpty()) {
      Settings::setValue(Settings::Computer::Aliases.arg(text), aliases);
    }
  }

  static void setComputerValue(const QString &key, const std::string &name, const QVariant &value)
  {
    Settings::setValue(key.arg(QString::fromStdString(name)), value);
  }

private:
  QTemporaryDir m_dir;
};
