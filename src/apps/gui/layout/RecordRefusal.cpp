#include "gui/layout/RecordRefusal.h"

#include "gui/layout/ComputerList.h"
#include "gui/layout/ComputerNameRule.h"

#include <QSet>

#include <algorithm>

namespace {

bool inRange(int value, int lowest, int highest)
{
  return value >= lowest && value <= highest;
}

// The fault of one computer's values, when any.
RecordFault valueFault(const Computer &computer)
{
  const QList<int> &modifiers = computer.modifiers();
  if (!std::all_of(modifiers.cbegin(), modifiers.cend(),
                   [](int modifier) { return inRange(modifier, -1, Computer::None); })) {
    return RecordFault::ModifierOutOfRange;
  }
  if (!inRange(computer.switchCornerSize(), 0, Computer::kMaxSwitchCornerSize)) {
    return RecordFault::CornerSizeOutOfRange;
  }
  return RecordFault::None;
}

} // namespace

RecordRefusal checkComputerRecords(const ComputerList &computers)
{
  QSet<QString> taken;
  for (const Computer &computer : computers) {
    if (computer.isNull()) {
      continue;
    }
    for (const QString &text : QStringList{computer.name()} + computer.aliases()) {
      if (!hasComputerNameCharacters(text)) {
        return {RecordFault::InvalidName, text};
      }
      if (taken.contains(computerNameKey(text))) {
        return {RecordFault::DuplicateName, text};
      }
      taken.insert(computerNameKey(text));
    }
    if (const RecordFault fault = valueFault(computer); fault != RecordFault::None) {
      return {fault, computer.name()};
    }
  }
  return {};
}

QString recordRefusalText(const RecordRefusal &refusal)
{
  switch (refusal.fault) {
  case RecordFault::None:
    break;
  case RecordFault::InvalidName:
    return QStringLiteral("the computer name or alias \"%1\" may hold only letters, digits, \"_\", \"-\" and "
                          "\".\", at most 255 of them")
        .arg(refusal.subject);
  case RecordFault::DuplicateName:
    return QStringLiteral(
               "the computer name or alias \"%1\" is given more than once (letter case does not count)")
        .arg(refusal.subject);
  case RecordFault::ModifierOutOfRange:
    return QStringLiteral("the modifier mapping of \"%1\" is out of range").arg(refusal.subject);
  case RecordFault::CornerSizeOutOfRange:
    return QStringLiteral("the switch-corner size of \"%1\" is out of range").arg(refusal.subject);
  }
  return QString();
}
