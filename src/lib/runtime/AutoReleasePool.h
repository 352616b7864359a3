#pragma once

#include <functional>

namespace brimlock {

// Runs body inside an autorelease pool of the platform's object runtime, so that objects the
// platform hands out while an event is handled are freed when the handler returns. Where the
// platform has no such runtime it is a plain call. An empty body throws std::bad_function_call.
bool runInAutoReleasePool(const std::function<bool()> &body);

} // namespace brimlock
