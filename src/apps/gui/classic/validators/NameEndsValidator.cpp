#include "gui/classic/validators/NameEndsValidator.h"

#include "gui/layout/ComputerNameRule.h"

namespace validators {

bool NameEndsValidator::validate(const QString &input) const
{
  return hasPlainNameEnds(input);
}

} // namespace validators
