#include "gui/dialogs/FingerprintPreview.h"

#include "net/SecureUtils.h"

#include <QDebug>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSysInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kFingerprintPointSize = 12;
// Room beside the picture for the layout margins and the frame.
constexpr int kMacArtPadding = 33;
constexpr int kArtPadding = 49;

QLabel *fingerprintLabel(QWidget *parent, const QString &text, const QString &name)
{
  auto *label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The columns and the picture must never be read as markup.
  label->setTextFormat(Qt::PlainText);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(kFingerprintPointSize);
  label->setFont(font);
  return label;
}

} // namespace

FingerprintPreview::FingerprintPreview(QWidget *parent, const Fingerprint &fingerprint, const QString &title,
                                       bool showHash)
    : QFrame(parent)
{
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Sunken);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

  if (fingerprint.algorithm == QCryptographicHash::Sha256) {
    sha256Layout(fingerprint, title, showHash);
  } else {
    qWarning().noquote() << "cannot render fingerprint, unsupported type:"
                         << Fingerprint::typeToString(fingerprint.algorithm);
    emptyLayout();
  }

  resize(sizeHint());
  // Lays the children out at that size now, so the picture's width is known before the first show.
  layout()->activate();

  if (m_artLabel != nullptr) {
    const int padding = QSysInfo::productType() == QLatin1String("macos") ? kMacArtPadding : kArtPadding;
    // The picture's column (the inner frame: the label may be hidden and then has no geometry of
    // its own), and never narrower than the columns need, so switching forms clips nothing.
    const QMargins margins = layout()->contentsMargins();
    const int columnsWidth = margins.left() + margins.right() +
                             std::max(m_hashLabel->sizeHint().width(), m_artLabel->sizeHint().width());
    setFixedSize(std::max(m_artLabel->parentWidget()->width() - 1 + padding, columnsWidth), height());
  } else {
    qDebug("sizing preview without art padding, no art label");
    setFixedSize(size());
  }
}

void FingerprintPreview::toggleMode(bool showHash)
{
  if (m_hashLabel != nullptr) {
    m_hashLabel->setVisible(showHash);
  }
  if (m_artLabel != nullptr) {
    m_artLabel->setVisible(!showHash);
  }
}

void FingerprintPreview::sha256Layout(const Fingerprint &fingerprint, const QString &title, bool showHash)
{
  auto *inner = new QFrame(this);
  inner->setFrameShape(QFrame::NoFrame);
  inner->setFrameShadow(QFrame::Sunken);
  inner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

  auto *titleLabel = new QLabel(title, inner);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setTextFormat(Qt::PlainText);
  QFont titleFont = font();
  titleFont.setWeight(QFont::Bold);
  titleFont.setItalic(true);
  titleLabel->setFont(titleFont);
  titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  titleLabel->setVisible(!title.isEmpty());

  m_hashLabel = fingerprintLabel(inner, brimlock::formatSSLFingerprintColumns(fingerprint.digest),
                                 QStringLiteral("hashLabel"));
  m_hashLabel->setVisible(showHash);
  m_artLabel = fingerprintLabel(inner, brimlock::generateFingerprintArt(fingerprint.digest),
                                QStringLiteral("artLabel"));
  m_artLabel->setVisible(!showHash);

  auto *innerLayout = new QVBoxLayout(inner);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  innerLayout->addWidget(titleLabel);
  innerLayout->addWidget(m_hashLabel);
  innerLayout->addWidget(m_artLabel);

  auto *outer = new QVBoxLayout(this);
  outer->addWidget(inner);
}

void FingerprintPreview::emptyLayout()
{
  auto *label = new QLabel(tr("Invalid hash format"), this);
  label->setObjectName(QStringLiteral("invalidLabel"));
  auto *row = new QHBoxLayout(this);
  row->addWidget(label);
}
