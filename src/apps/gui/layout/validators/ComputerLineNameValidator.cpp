#include "gui/layout/validators/ComputerLineNameValidator.h"

#include "gui/layout/validators/ComputerDuplicationsValidator.h"
#include "gui/layout/validators/ComputerNameValidator.h"
#include "gui/layout/validators/EmptyStringValidator.h"
#include "gui/layout/validators/SpacesValidator.h"

#include <QLineEdit>

namespace validators {

ComputerLineNameValidator::ComputerLineNameValidator(QLineEdit *lineEdit, ValidationError *error,
                                                     const ComputerList *computers)
    : LineEditValidator(lineEdit, error)
{
  const QString ownName = lineEdit != nullptr ? lineEdit->text() : QString();
  addValidator(std::make_unique<EmptyStringValidator>(tr("Computer name cannot be empty")));
  addValidator(std::make_unique<SpacesValidator>(tr("Computer name cannot contain spaces")));
  addValidator(std::make_unique<ComputerNameValidator>(tr("Contains invalid characters or is too long")));
  addValidator(std::make_unique<ComputerDuplicationsValidator>(tr("A computer with this name already exists"),
                                                               ownName, computers));
}

} // namespace validators
