#include "WorkspaceFixture.h"

#include "gui/workspace/WorkspaceRequests.h"

#include <QDockWidget>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QWebEngineProfile>

using brimlock::gui::WebBridge;
using brimlock::gui::WorkspaceHost;
using brimlock::gui::WorkspacePage;

namespace {

[[maybe_unused]] ::testing::Environment *const webApplication =
    ::testing::AddGlobalTestEnvironment(new WebApplicationEnvironment);

// The kind of each of the 29 keys as the page receives them.
enum class Kind { List, Map, Text, Bool, Number };

TEST_F(WorkspaceTest, ThePageReadsTheStateMapWithItsTwentyNineKeys)
{
  m_shell->fingerprint = Fingerprint{QCryptographicHash::Sha256, QByteArray(32, '\xab')};
  host();
  const QVariantMap state = pageState();
  const std::vector<std::pair<const char *, Kind>> keys = {
      {"devices", Kind::List},
      {"audio", Kind::Map},
      {"route", Kind::Text},
      {"configuration", Kind::Map},
      {"theme", Kind::Text},
      {"language", Kind::Text},
      {"systemLocale", Kind::Text},
      {"fingerprint", Kind::Text},
      {"exportPath", Kind::Text},
      {"name", Kind::Text},
      {"host", Kind::Text},
      {"ip", Kind::Text},
      {"ipAvailable", Kind::Bool},
      {"recentHosts", Kind::List},
      {"mode", Kind::Text},
      {"process", Kind::Text},
      {"connection", Kind::Text},
      {"updateVersion", Kind::Text},
      {"canStart", Kind::Bool},
      {"permission", Kind::Bool},
      {"tlsEnabled", Kind::Bool},
      {"secure", Kind::Bool},
      {"clients", Kind::List},
      {"logs", Kind::List},
      {"gridWidth", Kind::Number},
      {"externalConfig", Kind::Bool},
      {"version", Kind::Text},
      {"coreExit", Kind::Map},
      {"connectionFailure", Kind::Text},
  };
  ASSERT_EQ(state.size(), 29);
  for (const auto &[key, kind] : keys) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(state.contains(QString::fromLatin1(key)));
    const QVariant value = state.value(QString::fromLatin1(key));
    switch (kind) {
    case Kind::List:
      EXPECT_EQ(value.typeId(), QMetaType::QVariantList);
      break;
    case Kind::Map:
      EXPECT_EQ(value.typeId(), QMetaType::QVariantMap);
      break;
    case Kind::Text:
      EXPECT_EQ(value.typeId(), QMetaType::QString);
      break;
    case Kind::Bool:
      EXPECT_EQ(value.typeId(), QMetaType::Bool);
      break;
    case Kind::Number:
      EXPECT_TRUE(value.typeId() == QMetaType::Int || value.typeId() == QMetaType::Double);
      break;
    }
  }
  EXPECT_EQ(state.value("route"), "workspace");
  EXPECT_EQ(state.value("mode"), "none");
  EXPECT_EQ(state.value("process"), "Stopped");
  EXPECT_EQ(state.value("connection"), "Disconnected");
  EXPECT_EQ(state.value("connectionFailure"), "");
  EXPECT_EQ(state.value("version"), "1.0.1");
  EXPECT_EQ(state.value("name"), "desk");
  EXPECT_EQ(state.value("theme"), "dark");
  EXPECT_EQ(state.value("gridWidth").toInt(), 5);
  EXPECT_EQ(state.value("canStart"), false);
  EXPECT_EQ(state.value("devices").toList().size(), 0);
  EXPECT_EQ(state.value("fingerprint").toString(), QString("AB:").repeated(31) + "AB");
  EXPECT_EQ(state.value("exportPath"), Settings::settingsPath() + "/tolvane-export.conf");
  const QVariantMap configuration = state.value("configuration").toMap();
  EXPECT_EQ(configuration.value("suggestedClient"), "");
  // Closing to the tray, the tray icon's look and the version in the title are not offered on a
  // desktop without a tray or window manager.
  EXPECT_EQ(configuration.value("fields").toList().size(), 42);
}

// The keys that the page's own description of the state map lists: the properties of its
// WorkspaceState type, up to the next type.
QStringList pageDocumentedKeys()
{
  QFile file(QStringLiteral(TOLVANE_PAGE_STATE_JS));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << TOLVANE_PAGE_STATE_JS;
    return {};
  }
  const QString text = QString::fromUtf8(file.readAll());
  const qsizetype start = text.indexOf(QStringLiteral("@typedef {Object} WorkspaceState"));
  const qsizetype end = text.indexOf(QStringLiteral("@typedef"), start + 1);
  EXPECT_NE(start, -1);
  const QString block = text.mid(start, end - start);
  static const QRegularExpression property(QStringLiteral(R"(@property\s+\{[^}]*\}\s+(\w+))"));
  QStringList keys;
  for (auto it = property.globalMatch(block); it.hasNext();)
    keys << it.next().captured(1);
  return keys;
}

TEST_F(WorkspaceTest, TheHostPublishesExactlyTheKeysThePageDocuments)
{
  host();
  QStringList published = pageState().keys();
  QStringList documented = pageDocumentedKeys();
  published.sort();
  documented.sort();
  EXPECT_FALSE(documented.isEmpty());
  EXPECT_EQ(published, documented);
}

TEST_F(WorkspaceTest, TheStateIsPublishedOnlyWhenItChanged)
{
  WorkspaceHost &workspace = host();
  QSignalSpy changes(workspace.bridge(), &WebBridge::stateChanged);
  const int before = pageStateChanges();
  workspace.publish();
  workspace.publish();
  pumpFor(1600); // two ticks of the publication timer
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(pageStateChanges(), before);

  Settings::setValue(Settings::Core::ComputerName, QStringLiteral("studio"));
  ASSERT_TRUE(waitFor([&] { return pageState().value("name") == "studio"; }));
  workspace.publish();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(pageStateChanges(), before + 1);
}

} // namespace
