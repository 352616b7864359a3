#include "gui/classic/HelpDialog.h"

#include "settings/Constants.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr int kBrowserMinimumWidth = 650;
constexpr int kBrowserMinimumHeight = 500;

// A button no wider than it is high.
void makeSquare(QPushButton *button)
{
  button->setMaximumWidth(button->sizeHint().height());
}

} // namespace

HelpDialog::HelpDialog(QWidget *parent, const QUrl &url)
    : QDialog(parent), m_initialUrl(url), m_backButton(new QPushButton(this)),
      m_homeButton(new QPushButton(this)), m_browser(new QTextBrowser(this)),
      m_closeButton(new QPushButton(this))
{
  m_backButton->setObjectName(QStringLiteral("backButton"));
  m_homeButton->setObjectName(QStringLiteral("homeButton"));
  m_browser->setObjectName(QStringLiteral("browser"));
  m_closeButton->setObjectName(QStringLiteral("closeButton"));

  setWindowIcon(QIcon::fromTheme(QStringLiteral("question")));
  m_backButton->setIcon(QIcon::fromTheme(QStringLiteral("go-previous")));
  m_backButton->setShortcut(QKeySequence::Back);
  m_backButton->setEnabled(false);
  m_homeButton->setIcon(QIcon::fromTheme(QStringLiteral("go-home")));
  m_homeButton->setEnabled(false);
  makeSquare(m_backButton);
  makeSquare(m_homeButton);
  m_closeButton->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
  m_closeButton->setDefault(true);
  m_closeButton->setFocus();
  updateText();

  // Every click reaches linkClicked, which decides where the address opens.
  m_browser->setMinimumSize(kBrowserMinimumWidth, kBrowserMinimumHeight);
  m_browser->setOpenLinks(false);
  m_browser->setOpenExternalLinks(false);

  if (url.isLocalFile()) {
    m_browser->setSource(url);
  } else {
    QDesktopServices::openUrl(url);
  }

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(m_backButton);
  buttons->addWidget(m_homeButton);
  buttons->addStretch();
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(m_browser);
  layout->addWidget(m_closeButton);
  adjustSize();

  connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpDialog::linkClicked);
  connect(m_browser, &QTextBrowser::historyChanged, this, &HelpDialog::historyChanged);
  connect(m_backButton, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
  connect(m_homeButton, &QPushButton::clicked, m_browser, &QTextBrowser::home);
  connect(m_closeButton, &QPushButton::clicked, this, &HelpDialog::close);
}

void HelpDialog::updateText()
{
  setWindowTitle(tr("%1 Help").arg(kAppName));
  m_closeButton->setText(tr("Close"));
}

void HelpDialog::linkClicked(const QUrl &url)
{
  if (url.isLocalFile()) {
    m_browser->setSource(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

void HelpDialog::historyChanged()
{
  m_backButton->setEnabled(m_browser->isBackwardAvailable());
  m_homeButton->setEnabled(m_browser->source() != m_initialUrl);
}

void HelpDialog::changeEvent(QEvent *event)
{
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    updateText();
  }
}
