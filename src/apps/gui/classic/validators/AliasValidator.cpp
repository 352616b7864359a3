#include "gui/classic/validators/AliasValidator.h"

#include "gui/classic/validators/ComputerNameValidator.h"
#include "gui/classic/validators/IpAddressValidator.h"
#include "gui/classic/validators/NameEndsValidator.h"
#include "gui/classic/validators/SpacesValidator.h"

namespace validators {

AliasValidator::AliasValidator(QLineEdit *lineEdit, ValidationError *error)
    : LineEditValidator(lineEdit, error)
{
  addValidator(std::make_unique<SpacesValidator>(tr("Computer name cannot contain spaces")));
  addValidator(std::make_unique<IpAddressValidator>(tr("Aliases may not be ip addresses")));
  addValidator(std::make_unique<ComputerNameValidator>(tr("Contains invalid characters or is too long")));
  addValidator(std::make_unique<NameEndsValidator>(tr("Cannot begin or end with \".\", \"_\" or \"-\"")));
}

} // namespace validators
