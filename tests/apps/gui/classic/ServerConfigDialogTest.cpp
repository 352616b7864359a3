// The server layout dialog: what Save writes, and that Cancel, Escape and
// closing the window leave the settings as they were at opening.
#include "gui/classic/ServerConfigDialog.h"

#include "apps/gui/ModalAnswers.h"
#include "apps/gui/dialogs/DialogTestSupport.h"
#include "apps/gui/layout/LayoutFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ServerLayoutDialog : public LayoutFixture
{
protected:
  void SetUp() override
  {
    LayoutFixture::SetUp();
    Settings::setValue(Settings::Core::ComputerName, "studio");
    m_layout = std::make_unique<ServerConfig>(layout(5, 3, {{7, "studio"}, {8, "laptop"}}));
    m_layout->computers()[7].markAsServer();
    m_layout->commit();
    Settings::setValue("computer_gone/name", "gone");
  }

  template <typename Widget> static Widget *child(QDialog &dialog, const char *name)
  {
    auto *widget = dialog.findChild<Widget *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  static QPushButton *button(QDialog &dialog, QDialogButtonBox::StandardButton which)
  {
    return child<QDialogButtonBox>(dialog, "buttonBox")->button(which);
  }

  std::unique_ptr<ServerConfig> m_layout;
};

TEST_F(ServerLayoutDialog, SaveWritesTheOptionsAndTheLayoutAndDropsRemovedComputers)
{
  const QString existing = path("existing.conf");
  QFile(existing).open(QIODevice::WriteOnly);
  ServerConfigDialog dialog(nullptr, *m_layout);
  EXPECT_FALSE(button(dialog, QDialogButtonBox::Save)->isEnabled()) << "nothing changed yet";

  ASSERT_TRUE(dialog.addClient("tablet"));
  child<QCheckBox>(dialog, "cbSwitchDelay")->setChecked(true);
  child<QSpinBox>(dialog, "sbSwitchDelay")->setValue(400);
  child<QCheckBox>(dialog, "cbRelativeMouseMoves")->setChecked(true);
  child<QLineEdit>(dialog, "lineConfigFile")->setText(existing);
  EXPECT_TRUE(button(dialog, QDialogButtonBox::Save)->isEnabled());

  button(dialog, QDialogButtonBox::Save)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(Settings::value(Settings::Server::EnableSwitchDelay).toBool());
  EXPECT_EQ(Settings::value(Settings::Server::SwitchDelay).toInt(), 400);
  EXPECT_TRUE(Settings::value(Settings::Server::RelativeMouseMoves).toBool());
  EXPECT_EQ(Settings::value(Settings::Server::ExternalConfigFile).toString(), existing);
  EXPECT_FALSE(Settings::value(Settings::Server::ExternalConfig).toBool());
  EXPECT_TRUE(m_layout->computerExists("tablet"));
  EXPECT_TRUE(ServerConfig(5, 3).computerExists("tablet"));
  EXPECT_EQ(Settings::value("computer_tablet/name").toString(), QStringLiteral("tablet"));
  EXPECT_FALSE(Settings::value("computer_gone/name").isValid());
}

TEST_F(ServerLayoutDialog, CancelEscapeAndClosingPutBackTheExternalConfigurationAndWriteNothingElse)
{
  const QString existing = path("existing.conf");
  QFile(existing).open(QIODevice::WriteOnly);
  const QString pathBefore = Settings::value(Settings::Server::ExternalConfigFile).toString();

  const std::function<void(QDialog &)> closings[] = {
      [](QDialog &dialog) { button(dialog, QDialogButtonBox::Cancel)->click(); },
      [](QDialog &dialog) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
      },
      [](QDialog &dialog) { dialog.close(); },
  };
  for (const auto &close : closings) {
    ServerConfigDialog dialog(nullptr, *m_layout);
    dialog.show();
    dialog.addClient("tablet");
    child<QCheckBox>(dialog, "cbHeartbeat")->setChecked(true);
    child<QGroupBox>(dialog, "groupExternalConfig")->setChecked(true);
    child<QLineEdit>(dialog, "lineConfigFile")->setText(existing);
    EXPECT_TRUE(Settings::value(Settings::Server::ExternalConfig).toBool()) << "written at once";
    EXPECT_EQ(Settings::value(Settings::Server::ExternalConfigFile).toString(), existing);

    close(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(Settings::value(Settings::Server::ExternalConfig).toBool());
    EXPECT_EQ(Settings::value(Settings::Server::ExternalConfigFile).toString(), pathBefore);
    EXPECT_FALSE(Settings::value(Settings::Server::EnableHeartbeat).toBool());
    EXPECT_FALSE(m_layout->computerExists("tablet"));
    EXPECT_FALSE(ServerConfig(5, 3).computerExists("tablet"));
  }
}

// A layout whose records the layout's save refuses is not saved at all: the dialog says why and
// stays open, and neither the options nor any computer's record reach the settings.
TEST_F(ServerLayoutDialog, ARecordTheLayoutRefusesKeepsTheDialogOpenAndWritesNothing)
{
  m_layout->computers()[8].aliases() = QStringList({"lap", "studio"});
  ServerConfigDialog dialog(nullptr, *m_layout);
  dialog.show();
  child<QCheckBox>(dialog, "cbSwitchDelay")->setChecked(true);
  ModalAnswers answers;
  button(dialog, QDialogButtonBox::Save)->click();

  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(
      answers.seen(),
      QStringList{"Layout not saved | The computer name or alias \"studio\" is given more than once (letter "
                  "case does not count)."});
  EXPECT_FALSE(Settings::value(Settings::Server::EnableSwitchDelay).toBool());
  EXPECT_TRUE(Settings::value("computer_laptop/aliases").toStringList().isEmpty());
  EXPECT_EQ(Settings::value("computer_gone/name").toString(), QStringLiteral("gone")) << "no record removed";
}

TEST_F(ServerLayoutDialog, AMissingServerCellIsPlacedInTheMiddle)
{
  Settings::setValue(Settings::Core::ComputerName, "atelier");
  ServerConfig config(5, 3);
  ServerConfigDialog dialog(nullptr, config);
  dialog.addClient("x");
  button(dialog, QDialogButtonBox::Save)->click();
  EXPECT_EQ(config.computers().at(7).name(), QStringLiteral("atelier")) << "replacing the client there";
  EXPECT_TRUE(config.computers().at(7).isServer());
  EXPECT_FALSE(config.computerExists("studio"));
}

} // namespace

namespace {

TEST_F(ServerLayoutDialog, AReadOnlySettingsFileLeavesOnlyCancel)
{
  ServerConfigDialog dialog(nullptr, *m_layout);
  EXPECT_TRUE(shownIn(button(dialog, QDialogButtonBox::Save)));
  ReadOnlySettings readOnly(path("blocked"));
  EXPECT_FALSE(shownIn(button(dialog, QDialogButtonBox::Save)));
  EXPECT_FALSE(shownIn(button(dialog, QDialogButtonBox::Reset)));
  EXPECT_FALSE(shownIn(button(dialog, QDialogButtonBox::RestoreDefaults)));
  EXPECT_TRUE(shownIn(button(dialog, QDialogButtonBox::Cancel)));
  EXPECT_FALSE(child<QCheckBox>(dialog, "cbSwitchDelay")->isEnabled());
}

} // namespace
