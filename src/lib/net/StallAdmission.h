#pragma once

// Room for one more connection from a stranger among the unfinished ones, those that have not yet
// proved who they are: the rule of every listener that takes such connections.
//
// Opening connections costs nothing, so a limit that turned every newcomer away could be held by
// anyone for as long as they like, and one that pushed out the oldest would let a flood cut a real
// peer in the middle of its handshake. What tells the two apart is progress: a connection makes a
// step when it arrives and at each stage of its handshake it completes, and a real peer makes one
// every round trip, while one that wants to hold a place has to stall. So a newcomer over a limit
// takes the place of the unfinished connection that has gone the longest without a step, and only
// of one that has gone at least the stall grace (longer than a slow round trip) without it; when
// there is none, the newcomer is refused. Over the limit per address only a connection of the
// newcomer's own address may give way. Bytes that do not complete a step count for nothing, and
// neither does the address.
//
// The places outlast any flood of stalling connections that arrive at fewer than total /
// stallGrace a second, and any flood from fewer than total / perAddress addresses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brimlock::admission {

struct Limits
{
  // Unfinished connections at most, and at most from one address.
  std::size_t total = 0;
  std::size_t perAddress = 0;
  // How long an unfinished connection is safe from newcomers after each step it made, in seconds.
  double stallGrace = 0.0;
};

// One unfinished connection as the rule sees it.
struct Unfinished
{
  // When it made its last step, in seconds of the caller's clock.
  double lastStep = 0.0;
  // When it arrived, in the order of all arrivals: of two that stalled alike, the older gives way.
  std::uint64_t order = 0;
  // Whether it comes from the newcomer's address.
  bool newcomersAddress = false;
};

struct Room
{
  // Under both limits: nothing gives way.
  bool fits = true;
  // The newcomer's address holds as many as it may.
  bool addressFull = false;
  // Over a limit: the index of the connection that gives way; none refuses the newcomer.
  std::optional<std::size_t> giveWay;
};

// Whether a newcomer fits beside the unfinished connections at the time `now`, and if not, who
// gives way to it.
Room roomForNewcomer(const std::vector<Unfinished> &unfinished, const Limits &limits, double now);

} // namespace brimlock::admission
