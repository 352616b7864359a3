#pragma once

#include "gui/classic/validators/IStringValidator.h"

class ComputerList;

namespace validators {

// No other client cell of the list has this name in any letter case (the core
// compares names so). The computer's own name (the default name) and the
// server's cell never count.
class ComputerDuplicationsValidator : public IStringValidator
{
public:
  // computers may be null; it is only read.
  ComputerDuplicationsValidator(const QString &message, const QString &defaultName,
                                const ComputerList *computers);
  bool validate(const QString &input) const override;

private:
  QString m_defaultName;
  const ComputerList *m_computers;
};

} // namespace validators
