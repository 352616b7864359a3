// The rules checked while a computer name or an alias is typed, and how a
// failing rule shows in the line edit and its label.
#include "gui/classic/validators/AliasValidator.h"
#include "gui/classic/validators/ComputerLineNameValidator.h"
#include "gui/classic/validators/ValidationError.h"

#include "apps/gui/layout/LayoutFixture.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using validators::AliasValidator;
using validators::ComputerLineNameValidator;
using validators::ValidationError;

class Validators : public LayoutFixture
{
protected:
  void SetUp() override
  {
    LayoutFixture::SetUp();
    m_cells = gridCells({{0, "studio"}, {1, "laptop"}, {2, "desk"}}, true);
    m_edit.setText("desk");
  }

  // The message the validator gives for the text, empty when it is accepted.
  static QString check(const QValidator &validator, const ValidationError &error, const QString &text)
  {
    QString input = text;
    int pos = 0;
    const QValidator::State state = validator.validate(input, pos);
    EXPECT_NE(state, QValidator::Invalid);
    EXPECT_EQ(state == QValidator::Acceptable, error.message().isEmpty()) << text.toStdString();
    return error.message();
  }

  ComputerList m_cells{5};
  QLineEdit m_edit;
  QLabel m_label;
};

TEST_F(Validators, NamesGiveTheFirstFailingRule)
{
  ValidationError error(nullptr, &m_label);
  const ComputerLineNameValidator validator(&m_edit, &error, &m_cells);
  const QString empty = "Computer name cannot be empty";
  const QString spaces = "Computer name cannot contain spaces";
  const QString pattern = "Contains invalid characters or is too long";
  const QString taken = "A computer with this name already exists";
  const QString ends = "Cannot begin or end with \".\", \"_\" or \"-\"";
  const struct
  {
    QString m_text;
    QString m_message;
  } cases[] = {
      {"", empty},
      {"my pc", spaces},
      {"my\tpc", pattern},
      {QString(255, 'a'), ""},
      {QString(256, 'a'), pattern},
      {"b\u00fcro", pattern},
      {"laptop", taken},
      // The core compares names without regard to case.
      {"Laptop", taken},
      // The computer's own name, in other letters too.
      {"desk", ""},
      {"Desk", ""},
      // The settings store and the core strip these from a computer's own name.
      {"laptop-", ends},
      {".desk", ends},
      {"_", ends},
      {"studio", ""},
      {"pc-1.local_2", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(check(validator, error, c.m_text), c.m_message) << c.m_text.toStdString();
  }
}

TEST_F(Validators, AliasesMayNotBeAddresses)
{
  ValidationError error(nullptr, &m_label);
  const AliasValidator validator(&m_edit, &error);
  const struct
  {
    QString m_text;
    QString m_message;
  } cases[] = {
      {"", ""},
      {"192.168.0.10", "Aliases may not be ip addresses"},
      {"pc-10.0.0.1", "Aliases may not be ip addresses"},
      {"300.1.1.1", ""},
      {"my alias", "Computer name cannot contain spaces"},
      {"alias!", "Contains invalid characters or is too long"},
      {"alias.", "Cannot begin or end with \".\", \"_\" or \"-\""},
      {"-alias", "Cannot begin or end with \".\", \"_\" or \"-\""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(check(validator, error, c.m_text), c.m_message) << c.m_text.toStdString();
  }
}

TEST_F(Validators, AFailingTextFramesTheEditAndFillsTheLabelUntilCorrected)
{
  ValidationError error(nullptr, &m_label);
  const ComputerLineNameValidator validator(&m_edit, &error, &m_cells);

  check(validator, error, "my pc");
  EXPECT_TRUE(m_edit.styleSheet().contains("solid crimson"));
  EXPECT_EQ(m_label.text(), QStringLiteral("Computer name cannot contain spaces"));
  EXPECT_TRUE(m_label.autoFillBackground());

  m_label.setText("touched");
  check(validator, error, "my  pc");
  EXPECT_EQ(m_label.text(), QStringLiteral("touched")) << "the same message leaves the label alone";

  check(validator, error, "mypc");
  EXPECT_EQ(m_edit.styleSheet(), QString());
  EXPECT_EQ(m_label.text(), QString());
  EXPECT_FALSE(m_label.autoFillBackground());
}

TEST_F(Validators, WithoutALineEditEveryTextIsIntermediate)
{
  ValidationError error(nullptr);
  const AliasValidator validator(nullptr, &error);
  QString input = "fine";
  int pos = 0;
  EXPECT_EQ(validator.validate(input, pos), QValidator::Intermediate);
  EXPECT_EQ(error.message(), QString());
}

} // namespace
