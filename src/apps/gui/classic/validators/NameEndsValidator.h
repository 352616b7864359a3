#pragma once

#include "gui/classic/validators/IStringValidator.h"

namespace validators {

// The text neither begins nor ends with ".", "_" or "-", which a computer's own name never does;
// an empty text passes.
class NameEndsValidator : public IStringValidator
{
public:
  using IStringValidator::IStringValidator;
  bool validate(const QString &input) const override;
};

} // namespace validators
