#include "gui/layout/ComputerNameRule.h"

const QRegularExpression &computerNamePattern()
{
  static const QRegularExpression pattern(QStringLiteral("^[\\w\\-_\\.]{0,255}$"));
  return pattern;
}

bool hasComputerNameCharacters(const QString &name)
{
  return !name.isEmpty() && computerNamePattern().match(name).hasMatch();
}

bool hasPlainNameEnds(const QString &name)
{
  static const QString marks = QStringLiteral("_-.");
  return name.isEmpty() || (!marks.contains(name.front()) && !marks.contains(name.back()));
}

QString computerNameKey(const QString &name)
{
  return name.toLower();
}
