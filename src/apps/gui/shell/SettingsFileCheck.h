#pragma once

#include <QString>

namespace brimlock::gui {

// A settings file found unreadable at start-up: the file, and the copy it was moved to (empty
// when it could not be moved). Both empty when the file was usable or absent.
struct UnreadableSettings
{
  QString file;
  QString copy;
};

// Whether the settings store can open what is at the path without waiting on it: nothing, a
// folder (the window says what to do about it), or a regular file. A pipe, a socket or a device
// in its place would hold the program in its first read.
bool isSettingsFileType(const QString &path);

// Looks at the settings file before the settings store opens it, for a start-up that goes on to
// use it. What cannot be read as a settings file is moved aside to
// "<name>.unreadable-<date>-<time>" in the same folder, so that the store starts afresh from the
// defaults and the old content is kept: anything but a regular file (not opened at all), a file
// that cannot be opened, that does not parse, whose text is not UTF-8, or that holds text but
// not one key of this program's. A folder in place of the file is left alone: the window says
// what to do when it finds that the settings cannot be saved.
UnreadableSettings setAsideUnreadableSettingsFile(const QString &path);

// What the user is told about it, in the current language, naming the files and what to do.
QString unreadableSettingsNotice(const UnreadableSettings &found);

} // namespace brimlock::gui
