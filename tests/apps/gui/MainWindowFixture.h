#pragma once

#include "gui/shell/MainWindow.h"
#include "gui/workspace/WorkspaceHost.h"

#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "PageScript.h"
#include "standin/SimulatedComputer.h"
#include "support/LoopbackPort.h"
#include "support/WireClient.h"
#include "support/WirePeerProcess.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// The GUI's settings in the default place of a folder of the test's own, where the child core
// started by the window finds them too; its IPC socket lives in the test's temporary folder.
class MainWindowFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
#if defined(__SANITIZE_ADDRESS__)
    // Every window shows its workspace page in Qt's web engine, which trips AddressSanitizer by
    // itself (a new and delete size mismatch inside it when a page is destroyed). Under
    // ThreadSanitizer the windows run: the engine's own threads are not instrumented.
    GTEST_SKIP() << "the web engine is not run under AddressSanitizer";
#endif
    // The window's workspace page runs in the web engine: without its sandbox (the tests run as
    // root) and with the shared GL contexts it asks for before the application exists.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    if (QCoreApplication::instance() == nullptr) {
      QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    ensureApplication();
    m_modals = std::make_unique<ModalAnswers>();
    ASSERT_TRUE(m_settings.isValid());
    ASSERT_TRUE(QDir().mkpath(path("tmp")));
    m_tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", path("tmp").toUtf8());
    m_settings.setUpDefaultLocations("tolvane_gui_tests");
    brimlock::standin::SimulatedComputer::instance().reset();
    m_port = freeLoopbackPort();
    Settings::setValue(Settings::Core::ProcessMode, static_cast<int>(Settings::ProcessMode::Desktop));
    Settings::setValue(Settings::Core::Port, m_port);
    Settings::setValue(Settings::Core::Interface, QStringLiteral("127.0.0.1"));
    Settings::setValue(Settings::Core::ComputerName, QStringLiteral("desk"));
    Settings::setValue(Settings::Gui::AutoUpdateCheck, false);
    Settings::setValue(Settings::Gui::ShownServerFirstStartMessage, true);
    Settings::setValue(Settings::Gui::ShownFirstConnectedMessage, true);
    Settings::setValue(Settings::Gui::CloseReminder, false);
  }

  void TearDown() override
  {
    if (HasFailure()) {
      std::fprintf(stderr, "log of the failed test:\n%s\n", qPrintable(m_log.lines().join('\n')));
      if (m_window) {
        std::fprintf(stderr, "core's lines:\n%s\n", qPrintable(m_window->logLines().join('\n')));
      }
    }
    m_window.reset();
    m_modals.reset();
    brimlock::standin::SimulatedComputer::instance().reset();
    m_settings.tearDown();
    qputenv("TMPDIR", m_tmpdir);
  }

  QString path(const QString &name) const
  {
    return m_settings.path(name);
  }

  void setMode(Settings::CoreMode mode)
  {
    Settings::setValue(Settings::Core::CoreMode, static_cast<int>(mode));
  }

  // The window on the real core program, which it starts through a script that only adds
  // --new-instance: the single-instance key comes from a temporary file's inode, and cores of
  // other programs on this machine could meet this one on it; these tests are not about the guard.
  MainWindow &window()
  {
    const QString core = path("tolvane-core");
    if (!QFile::exists(core)) {
      QFile script(core);
      EXPECT_TRUE(script.open(QIODevice::WriteOnly));
      script.write("#!/bin/sh\nexec '" TOLVANE_CORE_PATH "' \"$@\" --new-instance\n");
      script.close();
      script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    m_window = std::make_unique<MainWindow>(core);
    return *m_window;
  }

  // The window's workspace page.
  QWebEnginePage *page()
  {
    return m_window->workspace()->view()->page();
  }

  // Starts sharing with the page's own button and waits until the core listens.
  bool startSharingOnThePage()
  {
    return clickButton(page(), QStringLiteral("Start sharing")) &&
           waitForConnection(brimlock::core::ConnectionState::Listening);
  }

  bool waitForProcess(brimlock::core::ProcessState state, int timeoutMs = 60000)
  {
    return waitFor([&] { return m_window->coreProcess().processState() == state; }, timeoutMs);
  }
  bool waitForConnection(brimlock::core::ConnectionState state, int timeoutMs = 60000)
  {
    return waitFor([&] { return m_window->coreProcess().connectionState() == state; }, timeoutMs);
  }

  // Whether something accepts TCP connections on the port.
  bool listening(int port)
  {
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    const bool connected = probe.waitForConnected(2000);
    probe.abort();
    return connected;
  }

  // The next report of the wire peer that is not a keep-alive or a keyboard-language message.
  static std::string nextPacket(WirePeerProcess &peer)
  {
    std::string line;
    const bool got = waitFor([&] {
      while (peer.tryLine(line)) {
        if (line != WirePeerProcess::packetLine("CALV") &&
            line.find(WirePeerProcess::hex("LSYN")) == std::string::npos) {
          return true;
        }
      }
      return false;
    });
    return got ? line : std::string("<none>");
  }

  // A server "desk" with the client "laptop" beside it in its stored layout, TLS off (the wire
  // peer speaks plain), listening on every address as a user's server does, so that the page
  // shows the machine's own address.
  void setUpDeskWithLaptop()
  {
    setMode(Settings::CoreMode::Server);
    Settings::setValue(Settings::Security::TlsEnabled, false);
    Settings::setValue(Settings::Core::Interface, QVariant());
    ServerConfig layout(5, 3);
    int index = -1;
    ASSERT_TRUE(layout.fixNoServer(QStringLiteral("desk"), index));
    layout.addClient(QStringLiteral("laptop"));
    layout.commit();
  }

  // Connects the wire peer to the running server as the client of that name and waits until
  // the window lists it.
  void connectClient(WirePeerProcess &peer, const std::string &name)
  {
    ASSERT_EQ(nextPacket(peer), "connected 1");
    EXPECT_EQ(nextPacket(peer), WirePeerProcess::packetLine("Quillet" + wire::u16(1) + wire::u16(8)));
    peer.command("send 1 kMsgHelloBack Quillet 1 8 " + name);
    EXPECT_EQ(nextPacket(peer), WirePeerProcess::packetLine("QINF"));
    peer.command("send 1 kMsgDInfo 0 0 1280 800 0 640 400");
    ASSERT_TRUE(waitFor([&] { return m_window->connectedClients().contains(QString::fromStdString(name)); }));
  }

  TemporarySettings m_settings;
  QByteArray m_tmpdir;
  int m_port = 0;
  LogCapture m_log;
  std::unique_ptr<ModalAnswers> m_modals;
  std::unique_ptr<MainWindow> m_window;
};
