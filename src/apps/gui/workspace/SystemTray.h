#pragma once

#include <optional>

namespace brimlock::gui {

// Whether the desktop shows tray icons (on a Mac, the menu bar's status items): only then can
// the program run on with its window closed or hidden, and come back from its icon. The GUI's
// main thread only.
bool systemTrayAvailable();

// For tests: decides the answer in place of the desktop; no value gives the desktop's again.
void setSystemTrayAvailableForTesting(std::optional<bool> available);

} // namespace brimlock::gui
