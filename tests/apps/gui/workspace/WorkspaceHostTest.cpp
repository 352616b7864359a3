#include "WorkspaceFixture.h"

#include "gui/audio/AudioController.h"
#include "gui/workspace/WorkspaceRequests.h"
#include "standin/audio/SimulatedAudioSystem.h"
#include "support/PageStateTypes.h"

#include <QDockWidget>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QWebEngineProfile>

using brimlock::gui::CoreProcess;
using brimlock::gui::WebBridge;
using brimlock::gui::WorkspaceHost;
using brimlock::gui::WorkspacePage;
using brimlock::standin::SimulatedAudioSystem;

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

// Every key the host publishes, at every depth, is one the page types in its state.js, and every
// key typed there is published: in each mode, with computers and a hotkey in the layout, after a
// core's failed run, and with the audio feature on a simulated Mac's microphone and speakers.
TEST_F(WorkspaceTest, TheHostPublishesExactlyTheKeysThePageTypesAtEveryDepth)
{
  const PageStateTypes types;
  ASSERT_TRUE(types.errors().isEmpty()) << types.errors().join('\n').toStdString();
  SimulatedAudioSystem::reset();
  SimulatedAudioSystem::addBuiltInDevices();
  auto audio = std::make_unique<brimlock::audio::AudioController>();
  WorkspaceHost &workspace = host(audio.get());
  const auto expectTyped = [&](const char *what) {
    SCOPED_TRACE(what);
    workspace.publish();
    ASSERT_TRUE(waitFor([&] { return pageStateText() == bridgeStateText(); }, 60000));
    const QJsonObject state = QJsonDocument::fromJson(pageStateText().toUtf8()).object();
    EXPECT_EQ(types.mismatches(state, QStringLiteral("WorkspaceState")).join('\n').toStdString(), "");
  };

  expectTyped("no mode chosen");
  m_core->setMode(Settings::CoreMode::Server);
  expectTyped("a server whose empty layout shows this computer with its record");

  m_layout->computers()[7] = Computer(QStringLiteral("desk"));
  m_layout->computers()[7].markAsServer();
  m_layout->computers()[8] = Computer(QStringLiteral("laptop"));
  m_layout->computers()[8].aliases().append(QStringLiteral("laptop.local"));
  Hotkey hotkey;
  KeySequence sequence;
  sequence.appendKey(Qt::Key_L, Qt::ControlModifier);
  hotkey.setKeySequence(sequence);
  Action action;
  action.setType(static_cast<int>(Action::Type::switchToScreen));
  action.setSwitchComputerName(QStringLiteral("laptop"));
  hotkey.addAction(action);
  m_layout->hotkeys().append(hotkey);
  expectTyped("a server with computers and a hotkey");

  QFile core(path("core.sh"));
  ASSERT_TRUE(core.open(QIODevice::WriteOnly | QIODevice::Truncate));
  core.write("#!/bin/sh\necho '[t] ERROR: no server'\nexit 3\n");
  core.close();
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("server.local"));
  Settings::setValue(Settings::Client::RecentRemoteHosts, QStringList{"server.local", "10.0.0.2"});
  m_core->setMode(Settings::CoreMode::Client);
  m_core->start();
  ASSERT_TRUE(
      waitFor([this] { return m_core->exitReport().kind == CoreProcess::ExitReport::Kind::Error; }, 60000));
  expectTyped("a client whose core ended with an error");

  // The page goes before the audio feature it reads.
  m_window.reset();
  audio.reset();
  SimulatedAudioSystem::reset();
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
