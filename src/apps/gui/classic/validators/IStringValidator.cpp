#include "gui/classic/validators/IStringValidator.h"

namespace validators {

IStringValidator::IStringValidator(const QString &message) : m_message(message) {}

} // namespace validators
