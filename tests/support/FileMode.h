#pragma once

#include <QString>

// The permission bits (as in "ls -l", e.g. 0600) of a file or folder; -1 when it is missing.
int fileMode(const QString &path);
