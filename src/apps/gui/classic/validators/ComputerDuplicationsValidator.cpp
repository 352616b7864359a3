#include "gui/classic/validators/ComputerDuplicationsValidator.h"

#include "gui/layout/ComputerList.h"
#include "gui/layout/ComputerNameRule.h"

namespace validators {

ComputerDuplicationsValidator::ComputerDuplicationsValidator(const QString &message,
                                                             const QString &defaultName,
                                                             const ComputerList *computers)
    : IStringValidator(message), m_defaultName(defaultName), m_computers(computers)
{
}

bool ComputerDuplicationsValidator::validate(const QString &input) const
{
  if (m_computers == nullptr || input == m_defaultName) {
    return true;
  }
  for (const Computer &cell : *m_computers) {
    if (!cell.isNull() && !cell.isServer() && cell.name() != m_defaultName &&
        computerNameKey(cell.name()) == computerNameKey(input)) {
      return false;
    }
  }
  return true;
}

} // namespace validators
