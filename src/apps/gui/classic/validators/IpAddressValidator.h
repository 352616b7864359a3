#pragma once

#include "gui/classic/validators/IStringValidator.h"

namespace validators {

// No dotted IPv4 address stands anywhere in the text.
class IpAddressValidator : public IStringValidator
{
public:
  using IStringValidator::IStringValidator;
  bool validate(const QString &input) const override;
};

} // namespace validators
