#pragma once

namespace brimlock::gui::diagnostic {

// Returns the program to its first run: empties the settings and state files, removes the state
// file and the folder that holds the settings file with everything in it (the certificate and
// its old copies, the trusted fingerprints, the server configuration, exports). A settings file
// kept in a folder that is not the program's own (one named after another program, a shared
// folder) loses only the program's own files there. Failures are not reported: what cannot be
// removed stays.
void clearSettings();

} // namespace brimlock::gui::diagnostic
