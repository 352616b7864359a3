// Carbon application events and the Process Manager of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/ApplicationEvents.h"

#include <algorithm>

namespace brimlock::macos::sys {

namespace {

bool handles(const CarbonHandler &handler, const CarbonEvent &event)
{
  return std::any_of(handler.types.begin(), handler.types.end(), [&](const CarbonEventType &type) {
    return type.eventClass == event.eventClass && type.eventKind == event.eventKind;
  });
}

OSStatus runChain(CarbonHandlerCall &call, const CarbonEvent &event)
{
  if (call.rest.empty()) {
    return kEventNotHandledErr;
  }
  const CarbonHandler handler = call.rest.front();
  call.rest.erase(call.rest.begin());
  return handler.proc(&call, &event, handler.userData);
}

} // namespace

OSStatus installApplicationEventHandler(EventHandlerProc handler, const std::vector<CarbonEventType> &types,
                                        void *userData, EventHandlerRef &handlerRef)
{
  if (handler == nullptr) {
    return kParamErr;
  }
  standin::LockedState state;
  state->handlers.push_back(std::make_unique<CarbonHandler>(CarbonHandler{handler, types, userData}));
  handlerRef = state->handlers.back().get();
  return kNoErr;
}

OSStatus removeEventHandler(EventHandlerRef handlerRef)
{
  standin::LockedState state;
  const auto found = std::find_if(state->handlers.begin(), state->handlers.end(),
                                  [&](const auto &handler) { return handler.get() == handlerRef; });
  if (found == state->handlers.end()) {
    return kParamErr;
  }
  state->handlers.erase(found);
  return kNoErr;
}

OSStatus callNextEventHandler(CarbonHandlerCall *call, const CarbonEvent *event)
{
  if (call == nullptr || event == nullptr) {
    return kParamErr;
  }
  return runChain(*call, *event);
}

std::uint32_t getEventClass(const CarbonEvent *event)
{
  return event ? event->eventClass : 0;
}

std::uint32_t getEventKind(const CarbonEvent *event)
{
  return event ? event->eventKind : 0;
}

OSStatus getEventParameter(const CarbonEvent *event, std::uint32_t name, std::uint32_t desiredType,
                           std::uint32_t &actualType, std::size_t &actualSize, ProcessSerialNumber &value)
{
  if (event == nullptr || name != kEventParamProcessID || !event->process) {
    return kEventParameterNotFoundErr;
  }
  if (desiredType != kTypeProcessSerialNumber) {
    return kParamErr;
  }
  actualType = kTypeProcessSerialNumber;
  actualSize = sizeof(ProcessSerialNumber);
  value = *event->process;
  return kNoErr;
}

OSStatus getNextProcess(ProcessSerialNumber &psn)
{
  standin::LockedState state;
  const auto &processes = state->processes;
  if (psn.highLongOfPSN == 0 && psn.lowLongOfPSN == kNoProcess) {
    if (processes.empty()) {
      return kProcNotFound;
    }
    psn = processes.front().psn;
    return kNoErr;
  }
  for (std::size_t i = 0; i + 1 < processes.size(); ++i) {
    if (processes[i].psn.highLongOfPSN == psn.highLongOfPSN &&
        processes[i].psn.lowLongOfPSN == psn.lowLongOfPSN) {
      psn = processes[i + 1].psn;
      return kNoErr;
    }
  }
  return kProcNotFound;
}

OSStatus getProcessInformationName(const ProcessSerialNumber &psn, std::string &name)
{
  return copyProcessName(psn, name);
}

OSStatus copyProcessName(const ProcessSerialNumber &psn, std::string &name)
{
  standin::LockedState state;
  const standin::SimulatorState::Process *process = state->findProcess(psn);
  if (process == nullptr) {
    return kProcNotFound;
  }
  name = process->name;
  return kNoErr;
}

} // namespace brimlock::macos::sys

namespace brimlock::standin {

void SimulatedComputer::dispatchApplicationEvents()
{
  for (;;) {
    macos::sys::CarbonEvent event;
    macos::sys::CarbonHandlerCall call;
    {
      LockedState state;
      if (state->applicationEvents.empty()) {
        return;
      }
      event = state->applicationEvents.front();
      state->applicationEvents.pop_front();
      // The most recently installed handler runs first.
      for (auto handler = state->handlers.rbegin(); handler != state->handlers.rend(); ++handler) {
        if (macos::sys::handles(**handler, event)) {
          call.rest.push_back(**handler);
        }
      }
    }
    macos::sys::runChain(call, event);
  }
}

} // namespace brimlock::standin
