// The fingerprint preview and the trust dialog: which fingerprint stands where under which
// title, which button answers what, and the switch between picture and columns.
#include "gui/dialogs/FingerprintDialog.h"
#include "gui/dialogs/FingerprintPreview.h"

#include "apps/gui/GuiTestSupport.h"
#include "net/SecureUtils.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

Fingerprint sha256Of(char fill)
{
  Fingerprint fingerprint;
  fingerprint.algorithm = QCryptographicHash::Sha256;
  fingerprint.digest = QByteArray(32, fill);
  return fingerprint;
}

const Fingerprint kLocal = sha256Of('\x01');
const Fingerprint kPeer = sha256Of('\x7e');

QLabel *label(const QWidget *parent, const char *name)
{
  return parent->findChild<QLabel *>(QString::fromLatin1(name));
}

// Whether the label would show when its window shows.
bool shown(const QWidget *widget)
{
  return widget != nullptr && widget->isVisibleTo(widget->window());
}

QString titleOf(const QWidget *preview)
{
  const QLabel *title = label(preview, "titleLabel");
  return shown(title) ? title->text() : QString();
}

class FingerprintPreviewTest : public GuiTest
{
};

TEST_F(FingerprintPreviewTest, ShowsThePictureOrTheColumnsInOneFixedSize)
{
  FingerprintPreview preview(nullptr, kLocal, QStringLiteral("Server Fingerprint"), true);
  EXPECT_EQ(label(&preview, "hashLabel")->text(), brimlock::formatSSLFingerprintColumns(kLocal.digest));
  EXPECT_EQ(label(&preview, "artLabel")->text(), brimlock::generateFingerprintArt(kLocal.digest));
  EXPECT_EQ(label(&preview, "hashLabel")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(shown(label(&preview, "hashLabel")));
  EXPECT_FALSE(shown(label(&preview, "artLabel")));
  EXPECT_EQ(titleOf(&preview), QStringLiteral("Server Fingerprint"));
  const QSize size = preview.size();
  EXPECT_EQ(preview.minimumSize(), size);
  EXPECT_EQ(preview.maximumSize(), size);

  preview.toggleMode(false);
  EXPECT_FALSE(shown(label(&preview, "hashLabel")));
  EXPECT_TRUE(shown(label(&preview, "artLabel")));
  EXPECT_EQ(preview.size(), size);
  preview.show();
  EXPECT_GE(preview.width(), label(&preview, "hashLabel")->sizeHint().width()) << "the columns fit as well";
}

TEST_F(FingerprintPreviewTest, AnEmptyTitleHasNoTitleRow)
{
  FingerprintPreview preview(nullptr, kLocal);
  EXPECT_FALSE(shown(label(&preview, "titleLabel")));
  EXPECT_TRUE(shown(label(&preview, "artLabel")));
}

TEST_F(FingerprintPreviewTest, OnlySha256IsDrawn)
{
  Fingerprint sha1;
  sha1.algorithm = QCryptographicHash::Sha1;
  sha1.digest = QByteArray(20, '\x02');
  for (const auto &[fingerprint, typeName] : {std::pair{sha1, "sha1"}, std::pair{Fingerprint(), "invalid"}}) {
    LogCapture log;
    FingerprintPreview preview(nullptr, fingerprint, QStringLiteral("title"), false);
    EXPECT_EQ(log.count(QStringLiteral("cannot render fingerprint, unsupported type: %1").arg(typeName)), 1);
    const QList<QLabel *> labels = preview.findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), QStringLiteral("Invalid hash format"));
    const QSize size = preview.size();
    preview.toggleMode(true);
    EXPECT_EQ(preview.findChildren<QLabel *>(), labels);
    EXPECT_EQ(preview.size(), size);
  }
}

class FingerprintDialogTest : public GuiTest
{
protected:
  static QPushButton *button(const FingerprintDialog &dialog, QDialogButtonBox::StandardButton which)
  {
    return dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(which);
  }
  static QList<QPushButton *> buttons(const FingerprintDialog &dialog)
  {
    return dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->findChildren<QPushButton *>();
  }
  static FingerprintPreview *preview(const FingerprintDialog &dialog, const char *name)
  {
    return dialog.findChild<FingerprintPreview *>(QString::fromLatin1(name));
  }
  static QString artOf(const FingerprintPreview *preview) { return label(preview, "artLabel")->text(); }
};

TEST_F(FingerprintDialogTest, CompareModesPutTheServerLeftTheClientRightAndFocusNo)
{
  struct Case
  {
    FingerprintDialogMode mode;
    const char *title;
    const char *peerWord;
    const char *footer;
    const Fingerprint *left;
    const Fingerprint *right;
  };
  const Case cases[] = {
      {FingerprintDialogMode::NewClient, "New client connecting", "client",
       "\nTrust client and allow connection?\n", &kLocal, &kPeer},
      {FingerprintDialogMode::NewServer, "Connecting to a new server", "server",
       "\nDo you want to connect to the server?\n", &kPeer, &kLocal},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    FingerprintDialog dialog(nullptr, kLocal, c.mode, kPeer);
    EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.title));
    EXPECT_EQ(label(&dialog, "headerLabel")->text(),
              QStringLiteral(
                  "Compare the fingerprints in this dialog to those on the %1.\nOnly connect if they match!")
                  .arg(QString::fromLatin1(c.peerWord)));
    EXPECT_EQ(label(&dialog, "footerLabel")->text(), QString::fromLatin1(c.footer));

    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(waitFor([&] { return dialog.isActiveWindow(); }));
    FingerprintPreview *local = preview(dialog, "localPreview");
    FingerprintPreview *peer = preview(dialog, "peerPreview");
    ASSERT_NE(peer, nullptr);
    FingerprintPreview *left = local->x() < peer->x() ? local : peer;
    FingerprintPreview *right = left == local ? peer : local;
    EXPECT_EQ(artOf(left), brimlock::generateFingerprintArt(c.left->digest));
    EXPECT_EQ(artOf(right), brimlock::generateFingerprintArt(c.right->digest));
    EXPECT_EQ(titleOf(left), QStringLiteral("Server Fingerprint"));
    EXPECT_EQ(titleOf(right), QStringLiteral("Client Fingerprint"));

    EXPECT_EQ(buttons(dialog).size(), 3);
    ASSERT_NE(button(dialog, QDialogButtonBox::Yes), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), button(dialog, QDialogButtonBox::No));
  }
}

TEST_F(FingerprintDialogTest, YesAcceptsNoAndClosingReject)
{
  const auto run = [](const std::function<void(FingerprintDialog &)> &answer) {
    FingerprintDialog dialog(nullptr, kLocal, FingerprintDialogMode::NewClient, kPeer);
    dialog.show();
    answer(dialog);
    return dialog.result();
  };
  EXPECT_EQ(run([](FingerprintDialog &d) { button(d, QDialogButtonBox::Yes)->click(); }), QDialog::Accepted);
  EXPECT_EQ(run([](FingerprintDialog &d) { button(d, QDialogButtonBox::No)->click(); }), QDialog::Rejected);
  EXPECT_EQ(run([](FingerprintDialog &d) {
              d.setResult(QDialog::Accepted);
              d.close();
            }),
            QDialog::Rejected);
  EXPECT_EQ(run([](FingerprintDialog &d) { button(d, QDialogButtonBox::Help)->click(); }), QDialog::Rejected)
      << "the view button does not answer";
}

TEST_F(FingerprintDialogTest, LocalModeShowsOneUntitledPreviewAndAnOkButton)
{
  FingerprintDialog dialog(nullptr, kLocal, FingerprintDialogMode::Local, kPeer);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Local Fingerprints"));
  EXPECT_EQ(label(&dialog, "headerLabel")->text(), QStringLiteral("Local computer's fingerprint"));
  EXPECT_TRUE(label(&dialog, "footerLabel")->text().isEmpty());
  EXPECT_EQ(dialog.findChildren<FingerprintPreview *>().size(), 1);
  EXPECT_EQ(artOf(preview(dialog, "localPreview")), brimlock::generateFingerprintArt(kLocal.digest));
  EXPECT_EQ(titleOf(preview(dialog, "localPreview")), QString());
  EXPECT_EQ(buttons(dialog).size(), 2);
  button(dialog, QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  FingerprintDialog bare;
  EXPECT_EQ(bare.windowTitle(), QStringLiteral("Local Fingerprints"));
  EXPECT_EQ(label(preview(bare, "localPreview"), "invalidLabel")->text(),
            QStringLiteral("Invalid hash format"));
}

TEST_F(FingerprintDialogTest, TheViewButtonFlipsBothPreviewsAndItsOwnText)
{
  FingerprintDialog dialog(nullptr, kLocal, FingerprintDialogMode::NewServer, kPeer);
  const QSize size = dialog.size();
  QPushButton *view = button(dialog, QDialogButtonBox::Help);
  const auto showing = [&](const char *which) {
    return shown(label(preview(dialog, "localPreview"), which)) &&
           shown(label(preview(dialog, "peerPreview"), which));
  };
  EXPECT_EQ(view->text(), QStringLiteral("Show hash"));
  EXPECT_EQ(view->toolTip(), QStringLiteral("Display the fingerprint as a hash"));
  EXPECT_TRUE(view->isCheckable());
  EXPECT_TRUE(showing("artLabel"));
  EXPECT_FALSE(showing("hashLabel"));

  view->click();
  EXPECT_EQ(view->text(), QStringLiteral("Show image"));
  EXPECT_EQ(view->toolTip(), QStringLiteral("Display the fingerprint as an image"));
  EXPECT_TRUE(showing("hashLabel"));
  EXPECT_FALSE(showing("artLabel"));
  EXPECT_EQ(dialog.size(), size);

  view->click();
  EXPECT_EQ(view->text(), QStringLiteral("Show hash"));
  EXPECT_TRUE(showing("artLabel"));
  EXPECT_EQ(dialog.size(), size);
}

TEST_F(FingerprintDialogTest, APeerFingerprintOfAnotherKindIsShownAsInvalid)
{
  Fingerprint sha1;
  sha1.algorithm = QCryptographicHash::Sha1;
  sha1.digest = QByteArray(20, '\x02');
  FingerprintDialog dialog(nullptr, kLocal, FingerprintDialogMode::NewClient, sha1);
  EXPECT_EQ(label(preview(dialog, "peerPreview"), "invalidLabel")->text(),
            QStringLiteral("Invalid hash format"));
  EXPECT_EQ(artOf(preview(dialog, "localPreview")), brimlock::generateFingerprintArt(kLocal.digest));
}

} // namespace
