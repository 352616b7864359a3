#pragma once

#include <QObject>

#include <cstdint>

// A pair of signed values, horizontal first; carries wheel motion to the
// computer back end.
class Coordinate
{
  Q_GADGET

public:
  int32_t x = 0;
  int32_t y = 0;

  friend bool operator==(const Coordinate &, const Coordinate &) = default;
};
