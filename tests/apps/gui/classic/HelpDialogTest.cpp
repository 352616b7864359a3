// The help browser: local pages open inside it, other addresses outside, and the back and home
// buttons follow its history.
#include "gui/classic/HelpDialog.h"

#include "apps/gui/dialogs/DialogTestSupport.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

// Takes the addresses the program hands to the system's browser, so that no browser starts.
class OutsideAddresses : public QObject
{
  Q_OBJECT

public:
  OutsideAddresses()
  {
    for (const char *scheme : {"http", "https", "mailto"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
  }
  ~OutsideAddresses() override
  {
    for (const char *scheme : {"http", "https", "mailto"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }

  QList<QUrl> opened;

public slots:
  void open(const QUrl &url) { opened.append(url); }
};

class Help : public GuiTest
{
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    write("index.html",
          "<p>Start</p><a href=\"page.html\">next</a> <a href=\"https://example.invalid/x\">web</a>");
    write("page.html", "<p>Second page</p>");
  }
  void write(const char *name, const QByteArray &html)
  {
    QFile file(m_settings.path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
  }
  QUrl page(const char *name) const { return QUrl::fromLocalFile(m_settings.path(name)); }

  static QPushButton *button(const HelpDialog &dialog, const char *name)
  {
    return dialog.findChild<QPushButton *>(QString::fromLatin1(name));
  }
  static QTextBrowser *browser(const HelpDialog &dialog)
  {
    return dialog.findChild<QTextBrowser *>("browser");
  }
  static std::pair<bool, bool> backAndHome(const HelpDialog &dialog)
  {
    return {button(dialog, "backButton")->isEnabled(), button(dialog, "homeButton")->isEnabled()};
  }

  OutsideAddresses m_outside;
};

TEST_F(Help, LocalLinksStayInsideAndTheButtonsFollowTheHistory)
{
  HelpDialog dialog(nullptr, page("index.html"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tolvane Help"));
  EXPECT_TRUE(browser(dialog)->toPlainText().contains(QStringLiteral("Start")));
  EXPECT_EQ(backAndHome(dialog), std::make_pair(false, false));
  EXPECT_FALSE(browser(dialog)->openLinks());

  dialog.linkClicked(page("page.html"));
  EXPECT_TRUE(browser(dialog)->toPlainText().contains(QStringLiteral("Second page")));
  EXPECT_EQ(backAndHome(dialog), std::make_pair(true, true));
  button(dialog, "backButton")->click();
  EXPECT_TRUE(browser(dialog)->toPlainText().contains(QStringLiteral("Start")));
  EXPECT_EQ(backAndHome(dialog), std::make_pair(false, false));

  dialog.linkClicked(page("page.html"));
  button(dialog, "homeButton")->click();
  EXPECT_EQ(browser(dialog)->source(), page("index.html"));
  EXPECT_FALSE(button(dialog, "homeButton")->isEnabled());
  EXPECT_TRUE(m_outside.opened.isEmpty());
}

TEST_F(Help, WebAddressesOpenOutsideAndLeaveThePage)
{
  HelpDialog dialog(nullptr, page("index.html"));
  dialog.linkClicked(page("page.html"));
  dialog.linkClicked(QUrl(QStringLiteral("https://example.invalid/x")));
  EXPECT_EQ(m_outside.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/x"))});
  EXPECT_EQ(browser(dialog)->source(), page("page.html"));
  EXPECT_EQ(backAndHome(dialog), std::make_pair(true, true));
}

TEST_F(Help, AnInitialWebAddressOpensOutsideAndTheBrowserStaysEmpty)
{
  HelpDialog dialog(nullptr, QUrl(QStringLiteral("https://example.invalid/help")));
  EXPECT_EQ(m_outside.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/help"))});
  EXPECT_TRUE(browser(dialog)->toPlainText().isEmpty());
}

TEST_F(Help, ALanguageChangeRetitlesTheWindowAndTheCloseButton)
{
  HelpDialog dialog(nullptr, page("index.html"));
  TildeTranslator tilde("HelpDialog");
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("~Tolvane Help"));
  EXPECT_EQ(button(dialog, "closeButton")->text(), QStringLiteral("~Close"));
}

} // namespace

#include "HelpDialogTest.moc"
