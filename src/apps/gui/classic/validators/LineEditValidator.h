#pragma once

#include "gui/classic/validators/IStringValidator.h"

#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include <memory>
#include <vector>

namespace validators {

class ValidationError;

// The Qt validator of one line edit: runs its rules in order on the typed
// text; the first that fails frames the line edit in crimson and hands its
// message to the ValidationError. Never answers Invalid, so the user can go
// on typing a text that is not valid yet. Owns its rules; owns neither the
// line edit nor the ValidationError.
class LineEditValidator : public QValidator
{
  Q_OBJECT

public:
  LineEditValidator(QLineEdit *lineEdit, ValidationError *error);
  ~LineEditValidator() override;

  // Appends a rule and takes it over.
  void addValidator(std::unique_ptr<IStringValidator> validator);
  State validate(QString &input, int &pos) const override;

protected:
  QLineEdit *lineEdit() const { return m_lineEdit; }

private:
  QPointer<QLineEdit> m_lineEdit;
  QPointer<ValidationError> m_error;
  std::vector<std::unique_ptr<IStringValidator>> m_validators;
};

} // namespace validators
