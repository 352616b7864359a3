// The application type of the simulated Mac's current process.

#include "SimulatorState.h"
#include "platform/macos/sys/ProcessType.h"

namespace brimlock::macos::sys {

OSStatus transformCurrentProcessType(std::uint32_t transformState)
{
  standin::LockedState()->system.processTransform = transformState;
  return kNoErr;
}

} // namespace brimlock::macos::sys

namespace brimlock::standin {

std::uint32_t SimulatedComputer::lastProcessTransform() const
{
  return LockedState()->system.processTransform;
}

} // namespace brimlock::standin
