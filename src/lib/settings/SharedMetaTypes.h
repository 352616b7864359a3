#pragma once

namespace brimlock {

// Registers the shared enumerations, LogLevel, Settings and Coordinate with Qt's
// meta-type system under their qualified names, so that they can be found by
// name, carried in a QVariant, compared, printed and streamed as their
// underlying integer. Safe to call more than once and from any thread.
void registerSharedMetaTypes();

} // namespace brimlock
