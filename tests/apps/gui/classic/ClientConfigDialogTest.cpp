// The client options dialog: what it offers on opening, what Save writes, Restore Defaults, and
// the server history removal that takes effect at once.
#include "gui/classic/ClientConfigDialog.h"

#include "apps/gui/dialogs/DialogTestSupport.h"

#include <QCheckBox>
#include <QDoubleSpinBox>

#include <gtest/gtest.h>

namespace {

// The servers of the connection settings as the dialog sees them.
class RecentHosts : public brimlock::gui::IRecentHosts
{
public:
  QStringList recentHosts() const override { return hosts; }
  void clearRecentHosts() override { hosts.clear(); }

  QStringList hosts;
};

class ClientOptions : public GuiTest
{
protected:
  RecentHosts m_recent;

  template <typename Widget> static Widget *child(const QWidget &dialog, const char *name)
  {
    auto *widget = dialog.findChild<Widget *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Save (with Reset), then Restore Defaults.
  static std::pair<bool, bool> offered(const QWidget &dialog)
  {
    const bool save = settingsButton(dialog, QDialogButtonBox::Save)->isEnabled();
    EXPECT_EQ(save, settingsButton(dialog, QDialogButtonBox::Reset)->isEnabled());
    return {save, settingsButton(dialog, QDialogButtonBox::RestoreDefaults)->isEnabled()};
  }
};

TEST_F(ClientOptions, NothingStoredOffersNothing)
{
  ClientConfigDialog dialog(m_recent);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Client Configuration"));
  EXPECT_EQ(offered(dialog), std::make_pair(false, false));
  EXPECT_EQ(child<QDoubleSpinBox>(dialog, "sbXScrollScale")->value(), 1.0);
  EXPECT_FALSE(child<QPushButton>(dialog, "btnClearServerHistory")->isEnabled());
}

TEST_F(ClientOptions, SaveWritesTheSixValuesInOrder)
{
  ClientConfigDialog dialog(m_recent);
  child<QCheckBox>(dialog, "cbDynamicConnectTime")->setChecked(true);
  child<QCheckBox>(dialog, "cbLanguageSync")->setChecked(true);
  child<QCheckBox>(dialog, "cbYScrollInvert")->setChecked(true);
  child<QDoubleSpinBox>(dialog, "sbYScrollScale")->setValue(2.5);
  child<QCheckBox>(dialog, "cbXScrollInvert")->setChecked(true);
  child<QDoubleSpinBox>(dialog, "sbXScrollScale")->setValue(0.3);
  EXPECT_EQ(offered(dialog), std::make_pair(true, true));

  QStringList written;
  QObject::connect(static_cast<Settings *>(Settings::instance()), &Settings::settingsChanged, &dialog,
                   [&written](const QString &key) { written.append(key); });
  settingsButton(dialog, QDialogButtonBox::Save)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(written,
            (QStringList{"client/dynamicConnectionInterval", "client/languageSync", "client/invertYScroll",
                         "client/yScrollScale", "client/invertXScroll", "client/xScrollScale"}));
  EXPECT_EQ(Settings::value(Settings::Client::YScrollScale).toDouble(), 2.5);
  EXPECT_EQ(Settings::value(Settings::Client::XScrollScale).toDouble(), 0.3);

  ClientConfigDialog reopened(m_recent);
  EXPECT_EQ(offered(reopened), std::make_pair(false, true));
  settingsButton(reopened, QDialogButtonBox::RestoreDefaults)->click();
  EXPECT_FALSE(child<QCheckBox>(reopened, "cbLanguageSync")->isChecked());
  EXPECT_EQ(child<QDoubleSpinBox>(reopened, "sbYScrollScale")->value(), 1.0);
  EXPECT_EQ(offered(reopened), std::make_pair(true, false));
  settingsButton(reopened, QDialogButtonBox::Reset)->click();
  EXPECT_EQ(child<QDoubleSpinBox>(reopened, "sbYScrollScale")->value(), 2.5);
  EXPECT_EQ(offered(reopened), std::make_pair(false, true));
}

TEST_F(ClientOptions, AScaleOutsideTheRangeIsClampedAndCountsAsAChange)
{
  Settings::setValue(Settings::Client::XScrollScale, 20);
  ClientConfigDialog dialog(m_recent);
  EXPECT_EQ(child<QDoubleSpinBox>(dialog, "sbXScrollScale")->value(), 10.0);
  EXPECT_EQ(offered(dialog).first, true);
}

TEST_F(ClientOptions, ClearingTheServerHistoryTakesEffectAtOnce)
{
  m_recent.hosts = QStringList{"studio", "192.0.2.7"};
  ClientConfigDialog dialog(m_recent);
  auto *clear = child<QPushButton>(dialog, "btnClearServerHistory");
  ASSERT_TRUE(clear->isEnabled());
  clear->click();
  EXPECT_FALSE(clear->isEnabled());
  settingsButton(dialog, QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(m_recent.hosts.isEmpty());
}

TEST_F(ClientOptions, AReadOnlySettingsFileDisablesEveryControl)
{
  m_recent.hosts = QStringList{"studio"};
  ClientConfigDialog dialog(m_recent);
  ReadOnlySettings readOnly(m_settings.path("blocked"));
  for (const char *name : {"cbDynamicConnectTime", "cbLanguageSync", "cbXScrollInvert", "sbYScrollScale",
                           "btnClearServerHistory"}) {
    EXPECT_FALSE(child<QWidget>(dialog, name)->isEnabled()) << name;
  }
  EXPECT_FALSE(shownIn(settingsButton(dialog, QDialogButtonBox::Save)));
}

} // namespace
