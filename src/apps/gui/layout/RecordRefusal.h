#pragma once

#include <QString>

class ComputerList;

// Why the layout's save refuses its computers' records: what the core would refuse to read, or
// what would store one computer's keys over another's.
enum class RecordFault {
  None,
  // A name or alias holds more than the characters of a computer name.
  InvalidName,
  // A name or alias is given twice, in the same or in other letter case: as two computers'
  // names, as a name and an alias, or as two aliases.
  DuplicateName,
  // A modifier mapping outside -1 (a stored text not recognised) to 6 (none).
  ModifierOutOfRange,
  // A switch-corner size outside 0 to Computer::kMaxSwitchCornerSize.
  CornerSizeOutOfRange,
};

struct RecordRefusal
{
  RecordFault fault = RecordFault::None;
  // The name or alias at fault; for a value out of range, the computer's name.
  QString subject;

  explicit operator bool() const { return fault != RecordFault::None; }
};

// The first fault of the occupied cells' records, cells in order and in each its name before its
// aliases; no fault when every record can be stored. Names compare without regard to case, as
// the core compares them.
RecordRefusal checkComputerRecords(const ComputerList &computers);

// The refusal as a sentence for the log.
QString recordRefusalText(const RecordRefusal &refusal);
