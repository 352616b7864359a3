#include "gui/classic/validators/EmptyStringValidator.h"

namespace validators {

bool EmptyStringValidator::validate(const QString &input) const
{
  return !input.isEmpty();
}

} // namespace validators
