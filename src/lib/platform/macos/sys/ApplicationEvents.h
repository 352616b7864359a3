#pragma once

// Carbon application events and the Process Manager.
//
// Application event handlers run on the main thread, where the system delivers the events.

#include "platform/macos/sys/CoreTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brimlock::macos::sys {

struct ProcessSerialNumber
{
  std::uint32_t highLongOfPSN = 0;
  std::uint32_t lowLongOfPSN = 0;
};
inline constexpr std::uint32_t kNoProcess = 0;
inline constexpr OSStatus kProcNotFound = -600;

inline constexpr std::uint32_t kEventClassApplication = 0x6170706C; // 'appl'
inline constexpr std::uint32_t kEventAppLaunched = 5;
inline constexpr std::uint32_t kEventAppTerminated = 6;
inline constexpr std::uint32_t kEventParamProcessID = 0x70736E20;     // 'psn '
inline constexpr std::uint32_t kTypeProcessSerialNumber = 0x70736E20; // 'psn '
inline constexpr OSStatus kEventNotHandledErr = -9874;
inline constexpr OSStatus kEventParameterNotFoundErr = -9870;

struct CarbonEventType
{
  std::uint32_t eventClass = 0;
  std::uint32_t eventKind = 0;
};

// A Carbon event as a handler receives it, and the handle to call the next handler.
struct CarbonEvent;
struct CarbonHandlerCall;
struct CarbonHandler;
using EventHandlerRef = CarbonHandler *;
using EventHandlerProc = OSStatus (*)(CarbonHandlerCall *call, const CarbonEvent *event, void *userData);

// InstallEventHandler on GetApplicationEventTarget.
OSStatus installApplicationEventHandler(EventHandlerProc handler, const std::vector<CarbonEventType> &types,
                                        void *userData, EventHandlerRef &handlerRef);
// RemoveEventHandler.
OSStatus removeEventHandler(EventHandlerRef handlerRef);
// CallNextEventHandler.
OSStatus callNextEventHandler(CarbonHandlerCall *call, const CarbonEvent *event);
// GetEventClass and GetEventKind.
std::uint32_t getEventClass(const CarbonEvent *event);
std::uint32_t getEventKind(const CarbonEvent *event);
// GetEventParameter for a process serial number parameter.
OSStatus getEventParameter(const CarbonEvent *event, std::uint32_t name, std::uint32_t desiredType,
                           std::uint32_t &actualType, std::size_t &actualSize, ProcessSerialNumber &value);

// GetNextProcess: from {0, kNoProcess} the first process, then the one after psn.
OSStatus getNextProcess(ProcessSerialNumber &psn);
// GetProcessInformation, of which only the process name is read.
OSStatus getProcessInformationName(const ProcessSerialNumber &psn, std::string &name);
// CopyProcessName.
OSStatus copyProcessName(const ProcessSerialNumber &psn, std::string &name);

} // namespace brimlock::macos::sys
