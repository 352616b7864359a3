#pragma once

// The dead keys the simulated layouts know: what each types alone and the mark it puts on the
// next letter. A dead-key state is the index in this table plus 1.

#include <cstdint>
#include <string_view>

namespace brimlock::standin {

struct DeadKey
{
  std::string_view name;
  char16_t spacing;   // typed alone (followed by Space) or before a letter it cannot mark
  char16_t combining; // the combining mark composed with the next letter
};

inline constexpr DeadKey kDeadKeys[] = {
    {"<dead grave>", u'`', 0x0300}, {"<dead acute>", 0x00B4, 0x0301},     {"<dead circumflex>", u'^', 0x0302},
    {"<dead tilde>", u'~', 0x0303}, {"<dead diaeresis>", 0x00A8, 0x0308},
};

} // namespace brimlock::standin
