#pragma once

#include "settings/Settings.h"
#include "support/ArchTestEnvironment.h"
#include "support/TemporarySettings.h"

#include <QStringList>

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
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_server_tests");
  }

  void TearDown() override { m_settings.tearDown(); }

  QString path(const QString &relative) const { return m_settings.path(relative); }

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
  TemporarySettings m_settings;
};
