#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace brimlock::gui {

// Exit codes of the GUI program besides the event loop's own.
constexpr int kExitSuccess = 0;
constexpr int kExitReadOnlyVolume = 1;
constexpr int kExitUsage = 3;
constexpr int kExitAlreadyRunning = 5;
// Something that is not a file stands in place of the settings file and cannot be moved aside.
constexpr int kExitUnusableSettings = 6;

// Makes the program's main window and opens it (shown or in the tray); start-up keeps what it
// returns until the event loop has ended and destroys it before the application object.
using OpenMainWindow = std::function<std::unique_ptr<QObject>()>;

// The GUI program: identity, command line, single instance, style and icon theme, the message
// handler, the read-only volume check, the optional settings reset, then the main window and
// the event loop. Returns the process exit code.
int guiMain(int argc, char **argv, const OpenMainWindow &openMainWindow);

// Whether the application palette is dark: its window colour darker than its text colour.
bool paletteIsDark();

// Chooses the light or dark built-in icon theme for the application palette, keeping a theme
// the system already uses (ours is then only the fallback).
void applyIconTheme();

// Whether the program runs from a read-only disk image and must be copied to Applications
// first: its folder lies under "/Volumes/" on a read-only volume.
bool mustMoveToApplications(const QString &applicationDir);

} // namespace brimlock::gui
