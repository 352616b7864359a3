#include "gui/classic/validators/LineEditValidator.h"

#include "gui/classic/validators/ValidationError.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>

namespace validators {

namespace {

// The crimson frame, sized to sit well in the widget style in use.
QString errorStyleSheet()
{
  struct Frame
  {
    const char *m_style;
    int m_radius;
    int m_verticalPadding;
    int m_horizontalPadding;
    int m_border;
  };
  static const Frame frames[] = {{"macos", 4, 1, 0, 3}, {"windows", 3, 1, 1, 1}, {"breeze", 6, 5, 5, 1}};
  Frame frame{"", 3, 2, 0, 1};
  const QString style =
      QApplication::style() != nullptr ? QApplication::style()->name().toLower() : QString();
  for (const Frame &candidate : frames) {
    if (style == QLatin1String(candidate.m_style)) {
      frame = candidate;
    }
  }
  return QStringLiteral("border-radius: %1px; padding: %2px %3px; border: %4px solid crimson;")
      .arg(frame.m_radius)
      .arg(frame.m_verticalPadding)
      .arg(frame.m_horizontalPadding)
      .arg(frame.m_border);
}

} // namespace

LineEditValidator::LineEditValidator(QLineEdit *lineEdit, ValidationError *error)
    : m_lineEdit(lineEdit), m_error(error)
{
  if (m_lineEdit == nullptr) {
    qCritical("validator line edit not set");
  }
}

LineEditValidator::~LineEditValidator() = default;

void LineEditValidator::addValidator(std::unique_ptr<IStringValidator> validator)
{
  m_validators.push_back(std::move(validator));
}

QValidator::State LineEditValidator::validate(QString &input, int &) const
{
  if (m_lineEdit == nullptr) {
    qCritical("cannot validate input, no line edit set");
    return Intermediate;
  }

  QString message;
  for (const auto &validator : m_validators) {
    if (!validator->validate(input)) {
      message = validator->getMessage();
      break;
    }
  }

  m_lineEdit->setStyleSheet(message.isEmpty() ? QString() : errorStyleSheet());
  if (m_error != nullptr) {
    m_error->setMessage(message);
  }
  return message.isEmpty() ? Acceptable : Intermediate;
}

} // namespace validators
