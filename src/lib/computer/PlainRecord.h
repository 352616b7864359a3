#pragma once

// Allocation of the plain event records: blocks of the C heap that the event
// queue releases with free(), written field by field by their alloc operations.

#include <cstdlib>
#include <new>
#include <type_traits>

template <class Record> Record *allocPlainRecord()
{
  static_assert(std::is_trivially_copyable_v<Record>, "plain records are released with free()");
  auto *record = static_cast<Record *>(std::malloc(sizeof(Record)));
  if (record == nullptr) {
    throw std::bad_alloc();
  }
  return record;
}
