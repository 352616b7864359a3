#include "net/StallAdmission.h"

#include <algorithm>

namespace brimlock::admission {

Room roomForNewcomer(const std::vector<Unfinished> &unfinished, const Limits &limits, double now)
{
  Room room;
  const auto own = static_cast<std::size_t>(
      std::count_if(unfinished.begin(), unfinished.end(),
                    [](const Unfinished &connection) { return connection.newcomersAddress; }));
  room.addressFull = own >= limits.perAddress;
  if (!room.addressFull && unfinished.size() < limits.total) {
    return room;
  }
  room.fits = false;
  const double stalledSince = now - limits.stallGrace;
  for (std::size_t i = 0; i < unfinished.size(); ++i) {
    const Unfinished &connection = unfinished[i];
    if ((room.addressFull && !connection.newcomersAddress) || connection.lastStep > stalledSince) {
      continue;
    }
    if (!room.giveWay) {
      room.giveWay = i;
      continue;
    }
    const Unfinished &victim = unfinished[*room.giveWay];
    if (connection.lastStep < victim.lastStep ||
        (connection.lastStep == victim.lastStep && connection.order < victim.order)) {
      room.giveWay = i;
    }
  }
  return room;
}

} // namespace brimlock::admission
