#pragma once

#include <memory>

class IEventQueue;

namespace brimlock {
class Computer;
}

namespace brimlock::core {

// The local computer of the core program: the macOS back end (OSXComputer) for the server
// (isPrimary, capturing) or a client (injecting), with the keyboard languages of the enabled
// input sources, wrapped in a brimlock::Computer. Call it on the core
// thread before the event loop runs. Throws what the back end throws: DisplayInvalidException
// without displays, std::runtime_error for a server the system does not trust for accessibility.
std::unique_ptr<brimlock::Computer> createMacComputer(IEventQueue *events, bool isPrimary, bool languageSync);

} // namespace brimlock::core
