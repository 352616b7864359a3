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

// Looks at the settings file before the settings store opens it, for a start-up that goes on to
// use it. A file that cannot be read as settings (it cannot be opened, it does not parse, or it
// holds text but not one setting) is moved aside to "<name>.unreadable-<date>-<time>" in the
// same folder, so that the store starts afresh from the defaults and the old text is kept. A
// folder in place of the file is left alone: the window says what to do when it finds that the
// settings cannot be saved.
UnreadableSettings setAsideUnreadableSettingsFile(const QString &path);

// What the user is told about it, in the current language, naming the files and what to do.
QString unreadableSettingsNotice(const UnreadableSettings &found);

} // namespace brimlock::gui
