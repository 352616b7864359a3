#pragma once

#include <QByteArray>
#include <QString>

// Files that hold keys and trust decisions: written whole or not at all, readable by
// their owner only. Any thread; no shared state.
namespace brimlock {

enum class PrivateFileResult {
  Written,
  OpenFailed,  // no temporary file could be made beside the target
  WriteFailed, // writing, syncing or renaming failed; the old file is untouched
};

// Writes data to a temporary file created with mode 0600 in the target's folder, checks
// every write, syncs it and renames it over the target. On failure the temporary file is
// removed, the target keeps its old content, and reason (when given) says why.
PrivateFileResult writePrivateFile(const QString &path, const QByteArray &data, QString *reason = nullptr);

// Creates the folder and any missing parents with mode 0700. An existing folder is left as
// it is. Returns whether the folder exists afterwards.
bool makePrivateDir(const QString &path);

} // namespace brimlock
