// The server layout as a user edits it on the window's page, with the window's real core: a
// client added where the user chose (or beside this computer) is one the pointer reaches; a
// computer that touches no other is warned about in each of the page's languages; and a new
// name for this computer keeps its hotkeys valid, so the core takes the configuration.
#include "gui/layout/ServerConfig.h"
#include "gui/shell/MainWindow.h"

#include "MainWindowFixture.h"
#include "support/CoreProcess.h"
#include "support/WirePeerProcess.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonObject>
#include <QMessageBox>

#include <gtest/gtest.h>

using brimlock::core::ConnectionState;
using brimlock::core::ProcessState;

namespace {

using LayoutPageTest = MainWindowFixture;

QString serverConfigText()
{
  QFile file(Settings::serverConfigFile());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// This computer, "desk", alone in the centre cell (index 7 of the 5 x 3 grid), TLS off.
ServerConfig deskAlone()
{
  Settings::setValue(Settings::Core::CoreMode, static_cast<int>(Settings::CoreMode::Server));
  Settings::setValue(Settings::Security::TlsEnabled, false);
  ServerConfig layout(5, 3);
  int index = -1;
  layout.fixNoServer(QStringLiteral("desk"), index);
  return layout;
}

// Adds a computer of that name on the open layout editor and saves the layout.
bool addOnThePage(QWebEnginePage *page, const QString &name)
{
  return fillField(page, QStringLiteral("New computer name"), name) &&
         clickButton(page, QStringLiteral("Add computer")) &&
         clickButton(page, QStringLiteral("Save changes"));
}

const QString kUnreachable = QStringLiteral("The pointer cannot reach");

// The user selects the "+" cell right of this computer, adds "laptop" and starts sharing; a
// client core named laptop connects, and the server's pointer, pushed past its right edge,
// arrives on the client.
TEST_F(LayoutPageTest, AClientAddedInTheChosenCellIsReachedByThePointer)
{
  deskAlone().commit();
  // The window's core takes its display and input from a scenario: pushed far right, then back,
  // every second.
  QByteArray scenario =
      "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, \"main\": true}\n"
      "{\"startAfterTap\": true}\n";
  for (int round = 0; round < 120; ++round) {
    scenario += "{\"at\": " + QByteArray::number(1 + round) + ", \"move\": [3000, 0]}\n";
    scenario += "{\"at\": " + QByteArray::number(1 + round) + ".5, \"move\": [-3000, 0]}\n";
  }
  QFile scenarioFile(path("scenario.jsonl"));
  ASSERT_TRUE(scenarioFile.open(QIODevice::WriteOnly));
  scenarioFile.write(scenario);
  scenarioFile.close();
  QFile script(path("tolvane-core"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\nTOLVANE_STANDIN_SCENARIO='" + path("scenario.jsonl").toUtf8() +
               "' exec '" TOLVANE_CORE_PATH "' \"$@\" --new-instance\n");
  script.close();
  script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

  MainWindow &w = window();
  w.open();
  ASSERT_TRUE(clickButton(page(), QStringLiteral("Configure server")));
  ASSERT_TRUE(clickButton(page(), QStringLiteral("Empty position 9")));
  ASSERT_TRUE(addOnThePage(page(), QStringLiteral("laptop")));
  ASSERT_TRUE(waitFor([&] { return w.route() == "workspace"; }));
  EXPECT_EQ(w.serverConfig().computers().at(8).name(), QStringLiteral("laptop"));
  EXPECT_FALSE(pageText(page()).contains(kUnreachable));

  ASSERT_TRUE(startSharingOnThePage());
  EXPECT_TRUE(serverConfigText().contains(QStringLiteral("right = laptop")))
      << serverConfigText().toStdString();

  ::CoreProcess client(QStringLiteral(TOLVANE_CORE_PATH));
  ASSERT_TRUE(client.write("settings.conf", "[core]\ncomputerName=laptop\n[security]\ntlsEnabled=false\n"
                                            "[client]\nremoteHost=127.0.0.1:" +
                                                QByteArray::number(m_port) + "\n"));
  ASSERT_TRUE(client.write(
      "scenario.jsonl",
      "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 800, \"main\": true}\n"));
  ASSERT_TRUE(client.start("client", ::CoreProcess::Ipc | ::CoreProcess::Scenario)) << client.output();
  ASSERT_TRUE(client.waitForReport("connectionState=Connected")) << client.output();
  ASSERT_TRUE(waitFor([&] { return w.connectedClients().contains(QStringLiteral("laptop")); }));

  // The pointer enters the client at its left edge.
  const std::size_t entered = client.waitForRecord([](const QJsonObject &line) {
    const QString event = line.value("event").toString();
    return (event == "quartz" || event == "hid") && line.value("type").toInt() == 5 &&
           line.value("x").toInt() < 100;
  });
  EXPECT_NE(entered, std::string::npos) << client.output();
  // It got there by the server's switch across the link the layout made.
  EXPECT_TRUE(waitFor([&] {
    return !w.logLines().filter(QStringLiteral("switch from \"desk\" to \"laptop\"")).isEmpty();
  })) << w.logLines().join('\n').toStdString();
  EXPECT_TRUE(client.stop()) << client.output();
}

// A client the server does not know asks to connect; the user answers the prompt with "Add
// client" and adds it on the page without choosing a cell: it lands beside this computer (on
// the left, since the right is taken), and connects once sharing has restarted.
TEST_F(LayoutPageTest, AClientAddedFromTheNewClientPromptLandsBesideThisComputer)
{
  ServerConfig layout = deskAlone();
  layout.computers()[8] = Computer(QStringLiteral("laptop"));
  layout.commit();
  m_modals->setAnswer([](QDialog *dialog) {
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
      for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::AcceptRole) {
          QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        }
      }
    }
  });
  MainWindow &w = window();
  w.open();
  ASSERT_TRUE(startSharingOnThePage());

  {
    WirePeerProcess stranger(m_port);
    ASSERT_EQ(nextPacket(stranger), "connected 1");
    ASSERT_EQ(nextPacket(stranger), WirePeerProcess::packetLine("Quillet" + wire::u16(1) + wire::u16(8)));
    stranger.command("send 1 kMsgHelloBack Quillet 1 8 phone");
    ASSERT_EQ(nextPacket(stranger), WirePeerProcess::packetLine("QINF"));
    stranger.command("send 1 kMsgDInfo 0 0 1280 800 0 640 400");
    ASSERT_TRUE(waitFor([&] { return m_modals->count(QStringLiteral("A new client called 'phone'")) == 1; }));
  }
  ASSERT_TRUE(waitFor([&] { return w.route() == "server"; }));
  const auto commits = [this] { return m_log.count(QStringLiteral("committing server config")); };
  const int committed = commits();
  ASSERT_TRUE(clickButton(page(), QStringLiteral("Add computer")));
  ASSERT_TRUE(clickButton(page(), QStringLiteral("Save changes")));
  ASSERT_TRUE(waitFor([&] { return w.route() == "workspace"; }));
  EXPECT_EQ(w.serverConfig().computers().at(6).name(), QStringLiteral("phone"));

  // The save restarted the core with the new layout, which takes the client now.
  ASSERT_TRUE(waitFor([&] { return serverConfigText().contains(QStringLiteral("left = phone")); }))
      << serverConfigText().toStdString();
  ASSERT_TRUE(waitForConnection(ConnectionState::Listening));
  WirePeerProcess phone(m_port);
  connectClient(phone, "phone");
  // The save stored the layout once; neither the window nor the core's restart stored it again.
  EXPECT_EQ(commits(), committed + 1);
}

// The warning names the computer the pointer cannot reach, on the workspace and in the layout
// editor, in each of the page's languages.
TEST_F(LayoutPageTest, AComputerThatTouchesNoOtherIsWarnedAboutInEachLanguage)
{
  ServerConfig layout = deskAlone();
  layout.computers()[0] = Computer(QStringLiteral("laptop"));
  layout.commit();
  MainWindow &w = window();
  w.resize(1200, 900);
  w.open();

  const struct
  {
    const char *language;
    QString warning;
  } languages[] = {
      {"", QStringLiteral("The pointer cannot reach laptop: it touches no computer that leads to this one.")},
      {"zh_CN", QStringLiteral("指针无法到达 laptop：它没有与任何通往此电脑的电脑相邻。")},
      {"zh_TW", QStringLiteral("指標無法到達 laptop：它沒有與任何通往此電腦的電腦相鄰。")},
  };
  const QString reveal =
      QStringLiteral("document.querySelector('.unreachable').scrollIntoView({block: 'center'})");
  for (const auto &language : languages) {
    SCOPED_TRACE(language.language);
    Settings::setValue(Settings::Core::Language, QString::fromLatin1(language.language));
    EXPECT_TRUE(pageShows(page(), language.warning));
  }
  evaluate(page(), reveal);
  EXPECT_TRUE(saveScreenshot(w, QStringLiteral("gui-unreachable-workspace")));

  Settings::setValue(Settings::Core::Language, QString());
  ASSERT_TRUE(clickButton(page(), QStringLiteral("Configure server")));
  for (const auto &language : languages) {
    SCOPED_TRACE(language.language);
    Settings::setValue(Settings::Core::Language, QString::fromLatin1(language.language));
    EXPECT_TRUE(pageShows(page(), language.warning));
  }
  Settings::setValue(Settings::Core::Language, QString());
  EXPECT_TRUE(pageShows(page(), languages[0].warning));
  evaluate(page(), reveal);
  EXPECT_TRUE(saveScreenshot(w, QStringLiteral("gui-unreachable-editor")));

  // Moving the client beside this computer ends the warning.
  ASSERT_TRUE(
      evaluate(page(),
               QStringLiteral(
                   "(() => { const from = [...document.querySelectorAll('button')]"
                   "  .find((b) => b.innerText.replace(/\\s+/g, ' ').trim() === 'laptop Remote');"
                   " const to = [...document.querySelectorAll('button')]"
                   "  .find((b) => b.getAttribute('aria-label') === 'Empty position 9');"
                   " const data = new DataTransfer();"
                   " from.dispatchEvent(new DragEvent('dragstart', {bubbles: true, dataTransfer: data}));"
                   " to.dispatchEvent(new DragEvent('drop', {bubbles: true, dataTransfer: data}));"
                   " return true; })()"))
          .toBool());
  EXPECT_TRUE(waitFor([&] { return !pageText(page()).contains(kUnreachable); }));
}

// The user renames this computer on the page; the hotkey that switched to it follows the new
// name, so the core takes the configuration and listens.
TEST_F(LayoutPageTest, RenamingThisComputerKeepsItsHotkeysValid)
{
  ServerConfig layout = deskAlone();
  layout.addClient(QStringLiteral("laptop"));
  KeySequence keys;
  keys.appendKey(Qt::Key_F2, 0);
  Hotkey hotkey;
  hotkey.setKeySequence(keys);
  Action toDesk;
  toDesk.setType(static_cast<int>(Action::Type::switchToScreen));
  toDesk.setSwitchComputerName(QStringLiteral("desk"));
  hotkey.addAction(toDesk);
  layout.hotkeys().append(hotkey);
  layout.commit();

  MainWindow &w = window();
  w.open();
  ASSERT_TRUE(clickButton(page(), QStringLiteral("Edit computer name")));
  ASSERT_TRUE(fillField(page(), QStringLiteral("Computer name"), QStringLiteral("studio")));
  ASSERT_TRUE(clickButton(page(), QStringLiteral("Save computer name")));
  ASSERT_TRUE(waitFor([] { return Settings::value(Settings::Core::ComputerName).toString() == "studio"; }));
  EXPECT_EQ(ServerConfig(5, 3).hotkeys().value(0).actions().value(0).switchComputerName(),
            QStringLiteral("studio"));

  ASSERT_TRUE(startSharingOnThePage());
  EXPECT_TRUE(serverConfigText().contains(QStringLiteral("switchToScreen(studio)")))
      << serverConfigText().toStdString();
  EXPECT_EQ(w.coreProcess().exitReport().kind, brimlock::gui::CoreProcess::ExitReport::Kind::None);
  EXPECT_EQ(w.coreProcess().processState(), ProcessState::Started);
}

} // namespace
