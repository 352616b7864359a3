// Linked into the programs only (never into a test): their simulated audio system starts as an
// ordinary Mac's on its first use.

#include "standin/audio/ProgramAudio.h"
#include "standin/audio/SimulatedAudioSystem.h"

namespace {

const bool g_programAudio = [] {
  brimlock::standin::SimulatedAudioSystem::startOnFirstUse(&brimlock::standin::ProgramAudio::start);
  return true;
}();

} // namespace
