// The window's own texts in the language saved on its page: the menus, the tray menu and the
// status bar change at once, and the boxes and prompts that follow speak that language.
#include "gui/base/I18N.h"
#include "gui/dialogs/FingerprintDialog.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/StatusBar.h"
#include "gui/shell/TrayMenu.h"
#include "gui/workspace/WebBridge.h"
#include "gui/workspace/WorkspaceHost.h"

#include "MainWindowFixture.h"
#include "PageScript.h"

#include <QAction>
#include <QCryptographicHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using brimlock::core::ConnectionState;

namespace {

struct Language
{
  const char *code;
  const char *fileMenu;
  const char *quit;
  const char *notRunning;
  const char *serverRunning;
  const char *trustTitle;
  const char *trustQuestion;
};

class MainWindowLanguageTest : public MainWindowFixture, public ::testing::WithParamInterface<Language>
{
protected:
  void SetUp() override
  {
    MainWindowFixture::SetUp();
    // The catalogues the build ships beside the program, and Qt's own from the system.
    I18N::resetForTesting({QStringLiteral(TOLVANE_TRANSLATIONS_DIR)},
                          {QStringLiteral("/usr/share/qt6/translations")});
  }
  void TearDown() override
  {
    MainWindowFixture::TearDown();
    I18N::resetForTesting({}, {});
  }

  static QStringList texts(const QList<QAction *> &actions)
  {
    QStringList list;
    for (const QAction *action : actions) {
      list.append(action->text());
    }
    return list;
  }
};

TEST_P(MainWindowLanguageTest, ASavedLanguageChangesTheMenusAtOnceAndThePromptsSpeakIt)
{
  const Language &c = GetParam();
  Settings::setValue(Settings::Core::Language, QStringLiteral("en"));
  Settings::setValue(Settings::Gui::ShownServerFirstStartMessage, false);
  setMode(Settings::CoreMode::Server);
  MainWindow &w = window();
  w.open();
  ASSERT_EQ(w.menuBar()->actions().constFirst()->text(), QStringLiteral("&File"));

  // Saved on the page: no restart, the window's texts follow at once.
  const QVariantMap fields{{Settings::Core::Language, QString::fromLatin1(c.code)}};
  EXPECT_EQ(
      w.workspace()->bridge()->command(QStringLiteral("saveConfiguration"),
                                       {{"scope", "settings"}, {"draft", QVariantMap{{"fields", fields}}}}),
      QString());
  EXPECT_EQ(I18N::currentLanguage(), QString::fromLatin1(c.code));
  // The widgets hear of the new catalogues through their event queue.
  EXPECT_TRUE(waitFor([&] {
    return w.menuBar()->actions().constFirst()->text() == QString::fromUtf8(c.fileMenu);
  })) << w.menuBar()->actions().constFirst()->text().toStdString();
  const QSystemTrayIcon *tray = &w.trayMenu().icon();
  EXPECT_TRUE(texts(tray->contextMenu()->actions()).contains(QString::fromUtf8(c.quit)))
      << texts(tray->contextMenu()->actions()).join(", ").toStdString();
  EXPECT_EQ(w.statusBarWidget()->statusText(), QString::fromUtf8(c.notRunning));

  // The first start of the server says so in that language.
  w.startCore();
  ASSERT_TRUE(waitForConnection(ConnectionState::Listening));
  EXPECT_TRUE(waitFor([&] { return m_modals->count(QString::fromUtf8(c.serverRunning)) == 1; }))
      << m_modals->seen().join("\n").toStdString();

  // A new client's certificate is put to the user in that language; the prompt is drawn for a
  // look at its glyphs.
  QString title;
  QString labels;
  m_modals->setAnswer([&](QDialog *dialog) {
    if (qobject_cast<FingerprintDialog *>(dialog) != nullptr) {
      for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        labels += label->text();
      }
      EXPECT_TRUE(saveScreenshot(*dialog, QStringLiteral("trust-prompt-%1").arg(c.code)));
      title = dialog->windowTitle();
    }
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
  });
  const QByteArray digest = QCryptographicHash::hash(c.code, QCryptographicHash::Sha256);
  w.coreProcess().onCoreIpcMessageReceived(QStringLiteral("peerFingerprint"),
                                           QString::fromLatin1(digest.toHex(':').toUpper()));
  EXPECT_TRUE(waitFor([&] { return !title.isEmpty(); }));
  EXPECT_EQ(title, QString::fromUtf8(c.trustTitle));
  EXPECT_TRUE(labels.contains(QString::fromUtf8(c.trustQuestion))) << labels.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Chinese, MainWindowLanguageTest,
                         ::testing::Values(Language{"zh_CN", "文件(&F)", "退出(&Q)", "Tolvane 未在运行",
                                                    "很好，Tolvane 服务器已在运行。", "新客户端正在连接",
                                                    "信任此客户端并允许连接吗？"},
                                           Language{"zh_TW", "檔案(&F)", "退出(&Q)", "Tolvane 未在執行",
                                                    "很好，Tolvane 伺服器已在執行。", "新客戶端正在連線",
                                                    "信任此客戶端並允許連線嗎？"}),
                         [](const ::testing::TestParamInfo<Language> &info) {
                           return std::string(info.param.code);
                         });

} // namespace
