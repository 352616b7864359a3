#pragma once

#include "gui/classic/validators/LineEditValidator.h"

namespace validators {

// An alias: no blanks, no IPv4 address, only the characters of a computer
// name, neither beginning nor ending with ".", "_" or "-" (an empty alias
// passes).
class AliasValidator : public LineEditValidator
{
  Q_OBJECT

public:
  AliasValidator(QLineEdit *lineEdit, ValidationError *error);
};

} // namespace validators
