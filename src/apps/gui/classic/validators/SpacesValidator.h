#pragma once

#include "gui/classic/validators/IStringValidator.h"

namespace validators {

// The text holds no blank (U+0020); other white space is left to the other rules.
class SpacesValidator : public IStringValidator
{
public:
  using IStringValidator::IStringValidator;
  bool validate(const QString &input) const override;
};

} // namespace validators
