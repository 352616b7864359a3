#include "gui/classic/validators/SpacesValidator.h"

namespace validators {

bool SpacesValidator::validate(const QString &input) const
{
  return !input.contains(QLatin1Char(' '));
}

} // namespace validators
