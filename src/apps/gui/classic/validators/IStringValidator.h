#pragma once

#include <QString>

namespace validators {

// One rule a text typed into a field must follow, with the message shown
// while it does not.
class IStringValidator
{
public:
  explicit IStringValidator(const QString &message);
  virtual bool validate(const QString &input) const = 0;
  virtual ~IStringValidator() = default;

  const QString &getMessage() const { return m_message; }

private:
  QString m_message;
};

} // namespace validators
