#pragma once

#include "gui/classic/validators/IStringValidator.h"

namespace validators {

// The text uses only ASCII letters, digits, ".", "_" and "-", at most 255
// of them; an empty text passes.
class ComputerNameValidator : public IStringValidator
{
public:
  using IStringValidator::IStringValidator;
  bool validate(const QString &input) const override;
};

} // namespace validators
