#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Control of the small stand-in that serves the core's macOS process and input-source layer on
// this machine. Tests use it to give the simulated Mac its keyboard input sources; the system's
// own code never includes this header.
namespace brimlock::core::standin {

struct KeyboardSource
{
  std::vector<std::string> languages;
  bool enabled = true;
};

// Replaces the simulated keyboard input sources (in the system's order) and selects the current
// one by index (-1: none). The initial set is one enabled source for "en", current.
void setKeyboardSources(std::vector<KeyboardSource> sources, int current);

// Input-source references handed out and not yet released.
int liveInputSourceReferences();

// The last state passed to TransformProcessType, 0 when it was never called.
std::uint32_t lastProcessTransform();

} // namespace brimlock::core::standin
