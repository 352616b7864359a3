#include "gui/classic/validators/ValidationError.h"

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace validators {

ValidationError::ValidationError(QObject *parent, QLabel *label) : QObject(parent), m_label(label)
{
  if (m_label == nullptr) {
    return;
  }
  m_label->clear();
  m_label->setContentsMargins(5, 3, 5, 3);
  QPalette palette = m_label->palette();
  palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::white));
  palette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(QStringLiteral("crimson"))));
  m_label->setPalette(palette);
}

ValidationError::~ValidationError() = default;

void ValidationError::setMessage(const QString &message)
{
  if (message == m_message) {
    return;
  }
  m_message = message;
  if (m_label != nullptr) {
    m_label->setAutoFillBackground(!m_message.isEmpty());
    m_label->setText(m_message);
  }
}

} // namespace validators
