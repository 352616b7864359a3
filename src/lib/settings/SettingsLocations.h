#pragma once

#include <QString>

namespace brimlock::settings {

// The settings file: inside the folder of XDG_CONFIG_HOME when that is set and
// not empty, else the user's file when it exists, else the system file when
// it exists, else the user's file (created at the first write).
QString chooseSettingsFile(const QString &userFile, const QString &systemFile);

// The state file: in the folder of XDG_STATE_HOME when that is set and not
// empty, else in the platform's state folder for the current user.
QString chooseStateFile();

} // namespace brimlock::settings
