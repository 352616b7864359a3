#include "gui/audio/peers/ControlConnection.h"

namespace brimlock::audio {

bool ControlConnection::keptOver(const ControlConnection &ready) const
{
  if (direction == ready.direction || localFingerprint == fingerprint) {
    return false;
  }
  const bool dialledHere = !incoming();
  return localFingerprint < fingerprint ? dialledHere : !dialledHere;
}

} // namespace brimlock::audio
