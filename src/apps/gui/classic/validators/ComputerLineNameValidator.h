#pragma once

#include "gui/classic/validators/LineEditValidator.h"

class ComputerList;

namespace validators {

// A computer's name: not empty, no blanks, only the characters of a
// computer name, neither beginning nor ending with ".", "_" or "-", and no
// other client of the list by that name in any letter case. The line edit's
// text at construction is the computer's own name, which always passes.
class ComputerLineNameValidator : public LineEditValidator
{
  Q_OBJECT

public:
  // computers may be null.
  ComputerLineNameValidator(QLineEdit *lineEdit, ValidationError *error, const ComputerList *computers);
};

} // namespace validators
