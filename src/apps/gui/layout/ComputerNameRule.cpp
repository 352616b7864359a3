#include "gui/layout/ComputerNameRule.h"

const QRegularExpression &computerNamePattern()
{
  static const QRegularExpression pattern(QStringLiteral("^[\\w\\-_\\.]{0,255}$"));
  return pattern;
}

bool isValidComputerName(const QString &name)
{
  return !name.isEmpty() && computerNamePattern().match(name).hasMatch();
}
