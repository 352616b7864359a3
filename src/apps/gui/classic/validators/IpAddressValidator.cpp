#include "gui/classic/validators/IpAddressValidator.h"

#include <QRegularExpression>

namespace validators {

bool IpAddressValidator::validate(const QString &input) const
{
  static const QRegularExpression address(QStringLiteral(
      "(\\b25[0-5]|\\b2[0-4][0-9]|\\b[01]?[0-9][0-9]?)(\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)){3}"));
  return !address.match(input).hasMatch();
}

} // namespace validators
