#include "gui/dialogs/FingerprintDialog.h"

#include "gui/dialogs/FingerprintPreview.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderSpacing = 10;

} // namespace

FingerprintDialog::FingerprintDialog(QWidget *parent, const Fingerprint &localFingerprint,
                                     FingerprintDialogMode mode, const Fingerprint &peerFingerprint,
                                     const QString &peerAddress)
    : QDialog(parent), m_header(new QLabel(this)), m_footer(new QLabel(this)),
      m_buttonBox(new QDialogButtonBox(QDialogButtonBox::Help, this))
{
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  m_header->setObjectName(QStringLiteral("headerLabel"));
  m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  m_footer->setObjectName(QStringLiteral("footerLabel"));
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));

  const bool compare = mode != FingerprintDialogMode::Local;
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(m_header);
  layout->addSpacerItem(new QSpacerItem(0, kHeaderSpacing, QSizePolicy::Fixed, QSizePolicy::Fixed));
  layout->addLayout(
      compare ? makeCompareLayout(localFingerprint, mode == FingerprintDialogMode::NewClient, peerFingerprint)
              : makeLocalLayout(localFingerprint));
  layout->addWidget(m_footer);
  layout->addWidget(m_buttonBox);

  if (compare) {
    const bool newClient = mode == FingerprintDialogMode::NewClient;
    setWindowIcon(QIcon::fromTheme(QStringLiteral("question")));
    m_header->setAlignment(Qt::AlignHCenter);
    m_footer->setAlignment(Qt::AlignHCenter);
    m_header->setText(
        tr("Compare the fingerprints in this dialog to those on the %1.\nOnly connect if they match!")
            .arg(newClient ? tr("client") : tr("server")));
    setWindowTitle(newClient ? tr("New client connecting") : tr("Connecting to a new server"));
    // The address comes from the network or the settings: it is shown as plain text.
    m_footer->setTextFormat(Qt::PlainText);
    if (peerAddress.isEmpty()) {
      m_footer->setText(newClient ? tr("\nTrust client and allow connection?\n")
                                  : tr("\nDo you want to connect to the server?\n"));
    } else {
      m_footer->setText(newClient
                            ? tr("\nTrust the client at %1 and allow the connection?\n").arg(peerAddress)
                            : tr("\nDo you want to connect to the server at %1?\n").arg(peerAddress));
    }
    m_buttonBox->addButton(QDialogButtonBox::Yes);
    QPushButton *no = m_buttonBox->addButton(QDialogButtonBox::No);
    // Trust is never the choice an absent-minded Enter makes.
    no->setDefault(true);
    no->setFocus();
  } else {
    setWindowTitle(tr("Local Fingerprints"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("fingerprint")));
    m_header->setText(tr("Local computer's fingerprint"));
    m_buttonBox->addButton(QDialogButtonBox::Ok);
  }
  connect(m_buttonBox, &QDialogButtonBox::accepted, this, &FingerprintDialog::accept);
  connect(m_buttonBox, &QDialogButtonBox::rejected, this, &FingerprintDialog::reject);

  QPushButton *viewButton = m_buttonBox->button(QDialogButtonBox::Help);
  updateModeButton(false);
  viewButton->setCheckable(true);
  viewButton->setIcon(QIcon());
  connect(viewButton, &QPushButton::toggled, this, &FingerprintDialog::togglePreviewMode);

  resize(sizeHint());
  setFixedSize(size());
}

void FingerprintDialog::togglePreviewMode(bool showHash)
{
  m_localPreview->toggleMode(showHash);
  if (m_peerPreview != nullptr) {
    m_peerPreview->toggleMode(showHash);
  }
  updateModeButton(showHash);
}

void FingerprintDialog::updateModeButton(bool showHash)
{
  QPushButton *viewButton = m_buttonBox->button(QDialogButtonBox::Help);
  if (showHash) {
    viewButton->setText(tr("Show image"));
    viewButton->setToolTip(tr("Display the fingerprint as an image"));
  } else {
    viewButton->setText(tr("Show hash"));
    viewButton->setToolTip(tr("Display the fingerprint as a hash"));
  }
}

QLayout *FingerprintDialog::makeLocalLayout(const Fingerprint &fingerprint)
{
  m_localPreview = new FingerprintPreview(this, fingerprint);
  m_localPreview->setObjectName(QStringLiteral("localPreview"));
  auto *layout = new QVBoxLayout;
  layout->addWidget(m_localPreview, 0, Qt::AlignHCenter | Qt::AlignTop);
  return layout;
}

QLayout *FingerprintDialog::makeCompareLayout(const Fingerprint &localFingerprint, bool localIsServer,
                                              const Fingerprint &peerFingerprint)
{
  const QString serverTitle = tr("Server Fingerprint");
  const QString clientTitle = tr("Client Fingerprint");
  m_localPreview = new FingerprintPreview(this, localFingerprint, localIsServer ? serverTitle : clientTitle);
  m_localPreview->setObjectName(QStringLiteral("localPreview"));
  m_peerPreview = new FingerprintPreview(this, peerFingerprint, localIsServer ? clientTitle : serverTitle);
  m_peerPreview->setObjectName(QStringLiteral("peerPreview"));

  // The server's fingerprint on the left, the client's on the right, whichever is local.
  auto *layout = new QHBoxLayout;
  layout->setAlignment(Qt::AlignTop);
  layout->addWidget(localIsServer ? m_localPreview : m_peerPreview, 0, Qt::AlignHCenter);
  layout->addWidget(localIsServer ? m_peerPreview : m_localPreview, 0, Qt::AlignHCenter);
  return layout;
}
