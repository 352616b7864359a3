#pragma once

#include "gui/audio/IWorkspaceAudio.h"
#include "gui/control/CoreProcess.h"
#include "gui/layout/ServerConfig.h"
#include "gui/workspace/IWorkspaceWindow.h"
#include "gui/workspace/WebBridge.h"
#include "gui/workspace/WorkspaceHost.h"
#include "gui/workspace/WorkspacePage.h"

#include "../GuiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMainWindow>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// The widget application the web engine needs: made before any test, with the sandbox off (the
// tests run as root) and the shared GL contexts the engine asks for.
class WebApplicationEnvironment : public ::testing::Environment
{
public:
  void SetUp() override
  {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    if (QCoreApplication::instance() == nullptr) {
      QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    ensureApplication();
  }
  // The web engine shuts down with the application object, as in the program: its threads must
  // not run on into the process's exit.
  void TearDown() override
  {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete QCoreApplication::instance();
  }
};

// The main window's side of the workspace as a recording double: what the page's commands ask
// of the shell is kept in calls, in order.
class FakeShell : public brimlock::gui::IWorkspaceWindow
{
public:
  explicit FakeShell(brimlock::gui::CoreProcess &core) : m_core(core) {}

  Fingerprint localFingerprint() const override { return fingerprint; }
  void setLocalFingerprint(const Fingerprint &value) override
  {
    fingerprint = value;
    calls.append(QStringLiteral("setLocalFingerprint"));
  }
  bool isAccessibilityTrusted() const override { return trusted; }
  void askForAccessibility() override { calls.append(QStringLiteral("askForAccessibility")); }
  void startCore() override
  {
    calls.append(QStringLiteral("startCore"));
    m_core.start();
  }
  void stopCore() override
  {
    calls.append(QStringLiteral("stopCore"));
    m_core.stop();
  }
  void applyConfig() override { calls.append(QStringLiteral("applyConfig")); }
  void applyWorkspaceTheme() override { calls.append(QStringLiteral("applyWorkspaceTheme")); }
  void openUrl(const QUrl &url) override { calls.append(QStringLiteral("openUrl:") + url.toString()); }
  void openGetNewVersionUrl() override { calls.append(QStringLiteral("openGetNewVersionUrl")); }

  Fingerprint fingerprint;
  bool trusted = true;
  QStringList calls;

private:
  brimlock::gui::CoreProcess &m_core;
};

// The audio feature as a recording double: it listens until told otherwise.
class FakeAudio : public brimlock::gui::IWorkspaceAudio
{
public:
  QVariantMap state() const override { return {{QStringLiteral("listening"), listening}}; }
  QString command(const QString &action, const QVariantMap &args) override
  {
    if (action == QLatin1String("audioReceive")) {
      listening = args.value(QStringLiteral("enabled")).toBool();
      calls.append(QStringLiteral("audioReceive:%1").arg(listening ? "on" : "off"));
      return {};
    }
    calls.append(action);
    return QStringLiteral("unknownAudioCommand");
  }

  bool listening = true;
  QStringList calls;
};

// A main window with the workspace host on a test page that drives the bridge as the workspace
// page does, a core controller on a stand-in core program and the layout of 5 by 3 cells.
class WorkspaceTest : public ::testing::Test
{
protected:
  inline static const QUrl kTestDocument = QUrl(QStringLiteral("qrc:/workspace-test/index.html"));

  void SetUp() override
  {
#if defined(__SANITIZE_ADDRESS__)
    // Qt's web engine library trips AddressSanitizer by itself (a new and delete size mismatch
    // inside it when a page is destroyed); the tests of the web view run without it.
    GTEST_SKIP() << "the web engine is not run under AddressSanitizer";
#endif
    ASSERT_TRUE(m_settings.isValid());
    ASSERT_TRUE(QDir().mkpath(path("tmp")));
    qputenv("TMPDIR", path("tmp").toUtf8());
    m_settings.setUpDefaultLocations("tolvane_gui_workspace_tests");
    Settings::setValue(Settings::Core::ProcessMode, static_cast<int>(Settings::ProcessMode::Desktop));
    Settings::setValue(Settings::Core::ComputerName, QStringLiteral("desk"));
    m_layout = std::make_unique<ServerConfig>(5, 3);
    m_core = std::make_unique<brimlock::gui::CoreProcess>(*m_layout, coreScript());
    m_shell = std::make_unique<FakeShell>(*m_core);
    m_window = std::make_unique<QMainWindow>();
  }

  void TearDown() override
  {
    if (m_layout == nullptr) {
      return; // skipped
    }
    m_window.reset();
    m_core.reset();
    m_settings.tearDown();
  }

  QString path(const QString &name) const
  {
    return m_settings.path(name);
  }

  // A core program that runs until it is stopped.
  QString coreScript()
  {
    const QString file = path("core.sh");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("#!/bin/sh\nexec sleep 60\n");
    out.close();
    out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    return file;
  }

  // Builds the host as the main window does and waits until the page holds the bridge.
  brimlock::gui::WorkspaceHost &host(brimlock::gui::IWorkspaceAudio *audio = nullptr)
  {
    m_host = new brimlock::gui::WorkspaceHost(*m_window, *m_shell, *m_core, *m_layout, audio, nullptr,
                                              kTestDocument);
    EXPECT_TRUE(waitFor([this] { return js(QStringLiteral("window.ready === true")).toBool(); }, 60000));
    return *m_host;
  }

  // Runs the script in the page and returns its value.
  QVariant js(const QString &script)
  {
    QVariant value;
    bool done = false;
    m_host->page()->runJavaScript(script, [&](const QVariant &result) {
      value = result;
      done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }, 60000)) << script.toStdString();
    return value;
  }

  struct Reply
  {
    QString result;
    QVariantMap state; // the page's state when the result arrived
  };

  // Sends one command from the page and waits for its result.
  Reply send(const QString &action, const QVariantMap &args = {})
  {
    const int id = ++m_sent;
    const QString json =
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(args)).toJson(QJsonDocument::Compact));
    js(QStringLiteral("send(%1, %2, %3)").arg(id).arg(jsString(action), json));
    const QString probe = QStringLiteral("window.results[%1] !== undefined").arg(id);
    EXPECT_TRUE(waitFor([&] { return js(probe).toBool(); }, 60000)) << action.toStdString();
    const QVariantMap reply = js(QStringLiteral("window.results[%1]").arg(id)).toMap();
    // The channel hands property changes to the page in its own batches, shortly after the
    // result: wait until the page holds what the bridge published.
    EXPECT_TRUE(waitFor([&] { return pageStateText() == bridgeStateText(); }, 60000)) << action.toStdString();
    return {reply.value(QStringLiteral("result")).toString(), pageState()};
  }

  // Sends a command with the arguments given as JavaScript source, for values JSON cannot carry.
  QString sendScript(const QString &action, const QString &argsSource)
  {
    const int id = ++m_sent;
    js(QStringLiteral("send(%1, %2, %3)").arg(id).arg(jsString(action), argsSource));
    const QString probe = QStringLiteral("window.results[%1] !== undefined").arg(id);
    EXPECT_TRUE(waitFor([&] { return js(probe).toBool(); }, 60000)) << action.toStdString();
    return js(QStringLiteral("window.results[%1].result").arg(id)).toString();
  }

  static QString jsString(const QString &text)
  {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
  }

  QString pageStateText()
  {
    return js(QStringLiteral("JSON.stringify(workspace.state)")).toString();
  }
  QString bridgeStateText() const
  {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(m_host->bridge()->state())).toJson(QJsonDocument::Compact));
  }
  QVariantMap pageState()
  {
    return js(QStringLiteral("workspace.state")).toMap();
  }
  int pageStateChanges()
  {
    return js(QStringLiteral("window.stateChanges")).toInt();
  }

  // Starts the stand-in core in the mode and waits until it runs.
  void startCore(Settings::CoreMode mode)
  {
    m_core->setMode(mode);
    m_core->start();
    ASSERT_TRUE(
        waitFor([this] { return m_core->processState() == brimlock::core::ProcessState::Started; }, 60000));
  }

  TemporarySettings m_settings;
  std::unique_ptr<ServerConfig> m_layout;
  std::unique_ptr<brimlock::gui::CoreProcess> m_core;
  std::unique_ptr<FakeShell> m_shell;
  std::unique_ptr<QMainWindow> m_window;
  brimlock::gui::WorkspaceHost *m_host = nullptr; // a child of the window
  int m_sent = 0;
};
