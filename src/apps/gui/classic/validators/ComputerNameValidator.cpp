#include "gui/classic/validators/ComputerNameValidator.h"

#include <QRegularExpression>

namespace validators {

bool ComputerNameValidator::validate(const QString &input) const
{
  static const QRegularExpression pattern(QStringLiteral("^[\\w\\._-]{0,255}$"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(input).hasMatch();
}

} // namespace validators
