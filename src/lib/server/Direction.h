#pragma once

#include <cstdint>

namespace brimlock::server {

// A side of a computer in the server layout. The numbers are shared with the
// server's active-sides mask (one bit 1 << side per side with a neighbour).
enum class Direction : std::uint8_t { None = 0, Left = 1, Right = 2, Up = 3, Down = 4 };

// The four sides in their numeric order, for loops over every side.
inline constexpr Direction kDirections[] = {Direction::Left, Direction::Right, Direction::Up,
                                            Direction::Down};

} // namespace brimlock::server
