// Power assertions of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/Power.h"

namespace brimlock::macos::sys {

namespace {

constexpr IOReturn kIOReturnNotPermitted = static_cast<IOReturn>(0xE00002E2);
constexpr IOReturn kIOReturnNotFound = static_cast<IOReturn>(0xE00002F0);

} // namespace

IOReturn ioPMAssertionCreateWithName(const std::string &type, std::uint32_t level, const std::string &name,
                                     IOPMAssertionID &assertion)
{
  standin::LockedState state;
  if (state->assertionsRefused) {
    return kIOReturnNotPermitted;
  }
  assertion = static_cast<IOPMAssertionID>(state->assertions.size() + 1);
  state->assertions.push_back({assertion, type, level, name, false});
  return kIOReturnSuccess;
}

IOReturn ioPMAssertionRelease(IOPMAssertionID assertion)
{
  standin::LockedState state;
  for (standin::PowerAssertion &held : state->assertions) {
    if (held.id == assertion && !held.released) {
      held.released = true;
      return kIOReturnSuccess;
    }
  }
  return kIOReturnNotFound;
}

} // namespace brimlock::macos::sys
