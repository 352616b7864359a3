#include "gui/classic/AboutDialog.h"

#include "gui/base/GuiVersion.h"
#include "settings/Constants.h"
#include "settings/Settings.h"
#include "ui_AboutDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QSysInfo>

namespace {

constexpr int kLogoLines = 6;
constexpr int kTitlePointSize = 28;
constexpr int kVersionPointSize = 11;

const char kDescription[] = "Keyboard and mouse sharing utility";

const char kRightsNotice[] = "Copyright \u00a9 2024-2026 The Tolvane developers\n"
                             "Copyright \u00a9 2021-2024 The Brimlock project contributors\n"
                             "Copyright \u00a9 2019-2021 Harrowgate Labs Ltd.\n"
                             "Copyright \u00a9 2017-2019 Inge Solvang, Maren Dahl and Tobias Lind";

} // namespace

const QStringList AboutDialog::s_awesomeDevs = {
    QStringLiteral("Inge Solvang"),    QStringLiteral("Maren Dahl"),       QStringLiteral("Tobias Lind"),
    QStringLiteral("Aiko Tanabe"),     QStringLiteral("Rafael Quintero"),  QStringLiteral("Nadia Okafor"),
    QStringLiteral("Pieter van Dam"),  QStringLiteral("Lucía Ferrer"),     QStringLiteral("Kwame Mensah"),
    QStringLiteral("Elif Aydın"),      QStringLiteral("Sven Eriksen"),     QStringLiteral("Mei-Ling Chou"),
    QStringLiteral("Oskar Nowak"),     QStringLiteral("Hana Dvořák"),      QStringLiteral("Tomás Ó Briain"),
    QStringLiteral("Priya Raman"),     QStringLiteral("Jonas Weber"),      QStringLiteral("Ana Lúcia Costa"),
    QStringLiteral("Yusuf Demir"),     QStringLiteral("Ingrid Halvorsen"), QStringLiteral("Mateo Rossi"),
    QStringLiteral("Sofia Lindqvist"), QStringLiteral("Ravi Kapoor"),      QStringLiteral("Camille Laurent"),
    QStringLiteral("Erik de la Cruz"),
};

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutDialog>())
{
  m_ui->setupUi(this);
  setWindowIcon(QIcon::fromTheme(QStringLiteral("help-about")));

  const int logoSide = kLogoLines * fontMetrics().height();
  m_ui->lblIcon->setFixedSize(logoSide, logoSide);
  m_ui->lblIcon->setPixmap(QIcon::fromTheme(QGuiApplication::desktopFileName()).pixmap(logoSide, logoSide));

  QFont titleFont = m_ui->lblTitle->font();
  titleFont.setPointSize(kTitlePointSize);
  titleFont.setBold(true);
  m_ui->lblTitle->setFont(titleFont);
  m_ui->lblTitle->setText(kAppName);

  m_ui->btnCopyVersion->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
  connect(m_ui->btnCopyVersion, &QPushButton::clicked, this, &AboutDialog::copyVersionText);

  QFont versionFont = m_ui->lblVersion->font();
  versionFont.setPointSize(kVersionPointSize);
  m_ui->lblVersionCaption->setFont(versionFont);
  m_ui->lblVersion->setFont(versionFont);
  m_ui->lblVersion->setText(QString::fromLatin1(brimlock::gui::kDisplayVersion));

  m_ui->lblDescription->setText(QString::fromLatin1(kDescription));
  m_ui->lblCopyright->setText(QString::fromUtf8(kRightsNotice));

  QFont captionFont = m_ui->lblContributors->font();
  captionFont.setUnderline(true);
  m_ui->lblContributors->setFont(captionFont);

  m_ui->lblDevelopers->setText(developersText(s_awesomeDevs));
  m_ui->btnClose->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
}

AboutDialog::~AboutDialog() = default;

QString AboutDialog::developersText(const QStringList &names)
{
  QStringList kept;
  kept.reserve(names.size());
  for (const QString &name : names) {
    // Escaped first: the credits are shown as rich text.
    kept.append(name.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
  }
  return QStringLiteral("%1\n").arg(kept.join(QStringLiteral(", ")));
}

void AboutDialog::copyVersionText() const
{
  QString text = QStringLiteral("%1: %2 (%3)\nQt: %4\nSystem: %5")
                     .arg(kAppName, QString::fromLatin1(brimlock::gui::kDisplayVersion),
                          QString::fromLatin1(brimlock::gui::kBuildRevision), QString::fromLatin1(qVersion()),
                          QSysInfo::prettyProductName());
  if (Settings::isPortableMode()) {
    text += QStringLiteral("\nPortable Mode");
  }
  QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
