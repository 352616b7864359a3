// A settings file the window cannot write: a folder in its place, or a file that refuses writes.
// The user is told once, with the file's name and what to do, and a refused save names it too.
#include "gui/shell/MainWindow.h"
#include "gui/workspace/WebBridge.h"
#include "gui/workspace/WorkspaceHost.h"

#include "MainWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class SettingsFileProblemsTest : public MainWindowFixture
{
protected:
  void TearDown() override
  {
    if (!m_immutable.isEmpty()) {
      QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_immutable});
    }
    MainWindowFixture::TearDown();
  }

  // Makes the file read-only as a user would, and, since the tests run as root, also immutable,
  // so that it refuses every write. The change of permissions is what the settings store's watch
  // of the file sees (a change of the immutable flag alone raises no file event).
  bool makeImmutable(const QString &file)
  {
    if (!QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther) ||
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), file}) != 0) {
      return false;
    }
    m_immutable = file;
    return true;
  }

  // Writable again, as the user makes it.
  bool makeWritable(const QString &file)
  {
    m_immutable.clear();
    return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), file}) == 0 &&
           QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  }

  QString saveFromThePage(MainWindow &w)
  {
    const QVariantMap fields{{Settings::Core::PreventSleep, true}};
    return w.workspace()->bridge()->command(
        QStringLiteral("saveConfiguration"),
        {{"scope", "settings"}, {"draft", QVariantMap{{"fields", fields}}}});
  }

  QString m_immutable;
};

TEST_F(SettingsFileProblemsTest, AFolderInPlaceOfTheSettingsFileIsNamedOnce)
{
  const QString file = Settings::settingsFile();
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QDir().mkpath(file));
  // A store that opens the folder, as at a start.
  Settings::resetForTesting(m_settings.portableMarker());
  ASSERT_FALSE(Settings::isWritable());

  MainWindow &w = window();
  w.open();
  const QString told = QStringLiteral("The settings file %1 is a folder, not a file").arg(file);
  ASSERT_TRUE(waitFor([&] { return m_modals->count(told) == 1; }))
      << m_modals->seen().join('\n').toStdString();
  EXPECT_TRUE(m_modals->seen().filter(told).constFirst().contains("Move that folder away or remove it"));

  // A refused save names the file too, and the box is not shown again.
  EXPECT_TRUE(saveFromThePage(w).contains(file));
  w.open();
  pumpFor(100);
  EXPECT_EQ(m_modals->count(told), 1);
  EXPECT_TRUE(QFileInfo(file).isDir());
}

TEST_F(SettingsFileProblemsTest, AReadOnlySettingsFileIsToldOnceWhenFoundAndWhenItBecomesSo)
{
  const QString file = Settings::settingsFile();
  const QString told =
      QStringLiteral("The settings file %1 cannot be written, so changes will not be kept.").arg(file);
  // What the store's watch of the file reports, to wait for it to have seen each change.
  QList<bool> seen;
  QObject::connect(qobject_cast<Settings *>(Settings::instance()), &Settings::settingsWritableChanged,
                   [&seen](bool writable) { seen.append(writable); });

  // Found when the window opens.
  if (!makeImmutable(file)) {
    GTEST_SKIP() << "this file system cannot make a file refuse writes";
  }
  {
    MainWindow &w = window();
    ASSERT_FALSE(Settings::isWritable());
    w.open();
    ASSERT_TRUE(waitFor([&] { return m_modals->count(told) == 1 && seen == QList<bool>{false}; }))
        << m_modals->seen().join('\n').toStdString();
    EXPECT_TRUE(saveFromThePage(w).contains(file));
    w.open();
    ASSERT_TRUE(makeWritable(file));
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(m_modals->count(told), 1);
    m_window.reset();
  }

  // Becoming read-only while the window runs: the user is told; when it happens again, nothing
  // more is said.
  MainWindow &w = window();
  w.open();
  ASSERT_TRUE(makeImmutable(file));
  ASSERT_TRUE(waitFor([&] { return m_modals->count(told) == 2; }))
      << m_modals->seen().join('\n').toStdString();
  ASSERT_TRUE(makeWritable(file));
  ASSERT_TRUE(waitFor([&] { return seen.size() == 4; }));
  ASSERT_TRUE(makeImmutable(file));
  ASSERT_TRUE(waitFor([&] { return seen.size() == 5; }));
  EXPECT_EQ(seen, (QList<bool>{false, true, false, true, false}));
  pumpFor(100);
  EXPECT_EQ(m_modals->count(told), 2);
}

// A settings file that cannot be written does not stop sharing: with an empty layout, this
// computer is placed in it for this run and the server starts; nothing is written to the file.
// The first start's question about updates waits until the warning has been answered.
TEST_F(SettingsFileProblemsTest, AReadOnlySettingsFileStillLetsSharingStart)
{
  const QString file = Settings::settingsFile();
  Settings::setValue(Settings::Gui::AutoUpdateCheck, QVariant());
  setMode(Settings::CoreMode::Server);
  Settings::save(false);
  QFile stored(file);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray before = stored.readAll();
  stored.close();
  if (!makeImmutable(file)) {
    GTEST_SKIP() << "this file system cannot make a file refuse writes";
  }
  // What was shown while which box was up: the update question must not open over the warning.
  QStringList order;
  m_modals->setAnswer([&order](QDialog *dialog) {
    order.append(dialog->windowTitle() + QStringLiteral(" | ") +
                 (qobject_cast<QMessageBox *>(dialog) != nullptr
                      ? qobject_cast<QMessageBox *>(dialog)->text().left(40)
                      : QString()));
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
  });
  MainWindow &w = window();
  ASSERT_FALSE(Settings::isWritable());
  w.open();
  ASSERT_TRUE(waitFor([&] { return order.size() == 2; })) << order.join('\n').toStdString();
  EXPECT_TRUE(order.at(0).contains("The settings file")) << order.join('\n').toStdString();
  EXPECT_FALSE(order.at(1).contains("The settings file")) << order.join('\n').toStdString();

  w.startCore();
  ASSERT_TRUE(waitForConnection(brimlock::core::ConnectionState::Listening));
  EXPECT_TRUE(listening(m_port));
  EXPECT_EQ(w.serverConfig().numComputers(), 1);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), before);
}

} // namespace
