#pragma once

#include "net/NetworkAddress.h"

#include <QString>

#include <cstdint>
#include <string>

namespace brimlock::server {

class Config;

// Modifier numbers of the "MMF" options: what a modifier key becomes on a client.
enum class ModifierID : std::int32_t {
  Unknown = -1,
  None = 0,
  Shift = 1,
  Control = 2,
  Alt = 3,
  Meta = 4,
  Super = 5,
  AltGr = 6,
};

// A modifier name ("ctrl" in any case, or its translated display name) as
// its number; -1 for a text that names none.
std::int32_t modifierIDValueFromString(const QString &text);

// Adds the options a computer's own settings give it (half duplex, corners,
// modifier mapping, ...). A code already present keeps its value.
void addComputerOptions(Config &config, const std::string &name);

// Adds the global options of the server settings (heartbeat, switch delay
// and double tap when enabled, locking, relative moves, clipboard, ...).
void addGlobalOptions(Config &config);

// The listen address of the settings ("core/interface", "core/port"),
// resolved. Throws an exception derived from BaseException when the address
// cannot be made or resolved.
NetworkAddress listenAddressFromSettings();

} // namespace brimlock::server
