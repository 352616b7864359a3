// A computer's record in the settings has one writer, the layout model: the page's save hands
// its edits to the model, and what either of them stores reads back the same through the other.
// The fixture is a settings file as the page's save wrote it before the model became the only
// writer: a server, a computer with aliases and every option set, one with an unknown modifier
// text and the audio feature's own key in the layout's group.
#include "gui/control/ConnectionSettings.h"
#include "gui/layout/ServerConfig.h"
#include "gui/workspace/WebConfiguration.h"

#include "../GuiTestSupport.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

using brimlock::gui::WebConfiguration;

namespace {

QByteArray fileText(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fixture(const char *name)
{
  return fileText(QStringLiteral(TOLVANE_RECORD_FIXTURES "/%1").arg(QLatin1String(name)));
}

class ComputerRecordTest : public GuiTest
{
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    m_file = m_settings.path("fixture.conf");
    QFile copy(m_file);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(fixture("layout-settings.conf"));
    copy.close();
    Settings::setSettingsFile(m_file);
    ASSERT_EQ(Settings::value(Settings::Core::ComputerName).toString(), "studio");
  }

  // The settings file as stored now.
  QByteArray stored() const
  {
    Settings::save(false);
    return fileText(m_file);
  }

  // The page's draft of the layout as the snapshot publishes it, without the settings fields.
  static QVariantMap pageDraft(const ServerConfig &layout)
  {
    QVariantMap draft = WebConfiguration::snapshot(layout);
    draft.remove(QStringLiteral("fields"));
    return draft;
  }

  static QVariantList computerRecords(const ServerConfig &layout)
  {
    return WebConfiguration::snapshot(layout).value(QStringLiteral("computers")).toList();
  }

  QString m_file;
  brimlock::gui::ConnectionSettings m_connection;
};

TEST_F(ComputerRecordTest, AStoredLayoutLoadsAndIsWrittenAgainUnchangedByTheModelAndByThePage)
{
  // Loading may drop the empty alias lists (the store's upkeep removes values that read as
  // nothing); every save writes them again.
  ServerConfig layout(5, 3);
  ASSERT_EQ(layout.numComputers(), 3);
  EXPECT_EQ(layout.computers().at(2).modifier(Computer::AltGr), -1);

  EXPECT_FALSE(layout.commit());
  EXPECT_EQ(stored(), fixture("layout-settings.conf"));

  EXPECT_EQ(WebConfiguration::save(layout, m_connection, pageDraft(layout), QStringLiteral("server")),
            QString());
  EXPECT_EQ(stored(), fixture("layout-settings.conf"));

  const QString text = m_settings.path("server.conf");
  ASSERT_TRUE(layout.save(text));
  EXPECT_EQ(fileText(text), fixture("layout-server.conf")) << "the core's configuration text";
}

TEST_F(ComputerRecordTest, WhatThePageSavesReadsBackThroughTheModelAsThePageSentIt)
{
  ServerConfig layout(5, 3);
  QVariantMap draft = pageDraft(layout);
  QVariantList computers = draft.value(QStringLiteral("computers")).toList();
  for (QVariant &entry : computers) {
    QVariantMap record = entry.toMap();
    const QString name = record.value(QStringLiteral("name")).toString();
    if (name == QLatin1String("laptop")) {
      record.insert(QStringLiteral("name"), QStringLiteral("notebook-3"));
      record.insert(QStringLiteral("aliases"), QStringList{"lap", "nb"});
      record.insert(QStringLiteral("modifiers"), QVariantList{6, 1, 2, 3, 4, 5, 6});
      record.insert(QStringLiteral("corners"), QVariantList{false, true, true, false});
      record.insert(QStringLiteral("cornerSize"), 999);
      record.insert(QStringLiteral("fixes"), QVariantList{false, true, false, false});
      record.insert(QStringLiteral("weakX11Focus"), false);
    } else if (name == QLatin1String("tablet-2.local")) {
      record.insert(QStringLiteral("weakX11Focus"), true);
    }
    entry = record;
  }
  draft.insert(QStringLiteral("computers"), computers);
  // The hotkeys named the old name; the page sends them renamed with it.
  draft.insert(QStringLiteral("hotkeys"), QVariantList{});
  ASSERT_EQ(WebConfiguration::save(layout, m_connection, draft, QStringLiteral("server")), QString());

  const ServerConfig recalled(5, 3);
  EXPECT_TRUE(recalled == layout);
  EXPECT_EQ(computerRecords(recalled), computers);
  EXPECT_EQ(computerRecords(layout), computers);

  QSettings file(m_file, QSettings::IniFormat);
  EXPECT_FALSE(file.childGroups().contains(QStringLiteral("computer_laptop")))
      << "the old name's record goes";
  EXPECT_EQ(file.value(QStringLiteral("computer_notebook-3/name")).toString(), "notebook-3");
  EXPECT_EQ(file.value(QStringLiteral("computer_notebook-3/modifierShift")).toString(), "none");
  EXPECT_EQ(file.value(QStringLiteral("computer_tablet-2.local/weakX11Focus")).toString(), "true");
  EXPECT_EQ(file.value(QStringLiteral("internalConfig/audio/mode")).toString(), "headphones");
}

// A record the classic editor stored without a weak-focus choice keeps none through the model;
// the page, which always shows one, stores the one it showed.
TEST_F(ComputerRecordTest, AnAbsentWeakFocusChoiceStaysAbsentUntilThePageStoresOne)
{
  const QString key = QStringLiteral("computer_tablet-2.local/weakX11Focus");
  {
    QSettings file(m_file, QSettings::IniFormat);
    file.remove(key);
  }
  Settings::setSettingsFile(m_settings.path("other.conf"));
  Settings::setSettingsFile(m_file);

  ServerConfig layout(5, 3);
  EXPECT_FALSE(layout.commit());
  EXPECT_FALSE(QSettings(m_file, QSettings::IniFormat).contains(key));

  EXPECT_EQ(WebConfiguration::save(layout, m_connection, pageDraft(layout), QStringLiteral("server")),
            QString());
  EXPECT_EQ(QSettings(m_file, QSettings::IniFormat).value(key).toString(), "false");
  EXPECT_EQ(stored(), fixture("layout-settings.conf"));
}

} // namespace
