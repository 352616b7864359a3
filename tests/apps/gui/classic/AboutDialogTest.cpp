// The about box: what it shows and the version report it copies.
#include "gui/classic/AboutDialog.h"

#include "apps/gui/dialogs/DialogTestSupport.h"
#include "gui/base/GuiVersion.h"

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class About : public GuiTest
{
protected:
  static QString clipboard() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }
};

TEST_F(About, ShowsTheProductItsVersionAndItsCredits)
{
  AboutDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Tolvane"));
  EXPECT_EQ(dialog.findChild<QLabel *>("lblTitle")->text(), QStringLiteral("Tolvane"));
  EXPECT_EQ(dialog.findChild<QLabel *>("lblVersion")->text(), QStringLiteral("1.0.1"));
  EXPECT_EQ(dialog.findChild<QLabel *>("lblDescription")->text(),
            QStringLiteral("Keyboard and mouse sharing utility"));
  EXPECT_EQ(dialog.findChild<QLabel *>("lblCopyright")->text().count(QLatin1Char('\n')), 3);
  EXPECT_EQ(AboutDialog::s_awesomeDevs.size(), 25);
  EXPECT_EQ(dialog.findChild<QLabel *>("lblDevelopers")->text(),
            AboutDialog::developersText(AboutDialog::s_awesomeDevs));
}

TEST_F(About, NamesStayOnOneLineAndAreNeverMarkup)
{
  EXPECT_EQ(AboutDialog::developersText({"Ana  Lúcia Costa", "Kwame Mensah", "<b>Eve</b>"}),
            QStringLiteral("Ana&nbsp;&nbsp;Lúcia&nbsp;Costa, Kwame&nbsp;Mensah, &lt;b&gt;Eve&lt;/b&gt;\n"));
}

TEST_F(About, TheCopiedReportHasThreeLinesOutsidePortableMode)
{
  AboutDialog dialog;
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  dialog.findChild<QPushButton *>("btnCopyVersion")->click();
  dialog.findChild<QPushButton *>("btnCopyVersion")->click();
  const QStringList lines = clipboard().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3) << clipboard().toStdString();
  EXPECT_EQ(lines[0],
            QStringLiteral("Tolvane: 1.0.1 (%1)").arg(QLatin1String(brimlock::gui::kBuildRevision)));
  EXPECT_EQ(lines[1], QStringLiteral("Qt: ") + QLatin1String(qVersion()));
  EXPECT_EQ(lines[2], QStringLiteral("System: ") + QSysInfo::prettyProductName());
}

TEST_F(About, APortableInstallationSaysSo)
{
  ASSERT_TRUE(QDir().mkpath(QFileInfo(m_settings.portableMarker()).path()));
  QFile marker(m_settings.portableMarker());
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  ASSERT_TRUE(Settings::isPortableMode());
  AboutDialog().copyVersionText();
  const QStringList lines = clipboard().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[3], QStringLiteral("Portable Mode"));
}

} // namespace
