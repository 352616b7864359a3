#pragma once

namespace brimlock::gui::diagnostic {

// Returns the program to its first run: empties the settings and state files and removes the
// program's own files beside the settings file (the settings file itself, the certificate and
// trusted-fingerprint files, the server configuration and service log files), then the folders
// that held them when nothing else is left in them. Other files in those folders stay: the
// settings folder may be shared or a system folder. Failures are not reported.
void clearSettings();

} // namespace brimlock::gui::diagnostic
