#pragma once

#include "gui/classic/validators/IStringValidator.h"

namespace validators {

// The text is not empty.
class EmptyStringValidator : public IStringValidator
{
public:
  using IStringValidator::IStringValidator;
  bool validate(const QString &input) const override;
};

} // namespace validators
