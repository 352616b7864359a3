#include "gui/classic/validators/ComputerLineNameValidator.h"

#include "gui/classic/validators/ComputerDuplicationsValidator.h"
#include "gui/classic/validators/ComputerNameValidator.h"
#include "gui/classic/validators/EmptyStringValidator.h"
#include "gui/classic/validators/NameEndsValidator.h"
#include "gui/classic/validators/SpacesValidator.h"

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
  addValidator(std::make_unique<NameEndsValidator>(tr("Cannot begin or end with \".\", \"_\" or \"-\"")));
  addValidator(std::make_unique<ComputerDuplicationsValidator>(tr("A computer with this name already exists"),
                                                               ownName, computers));
}

} // namespace validators
