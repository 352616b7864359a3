#pragma once

#include <QSharedMemory>
#include <QString>

// Tells whether another core program of this user runs, by a one-byte shared-memory segment
// that the first instance holds until it ends. The segment's key file lives in the temporary
// folder, so instances with different temporary folders do not see each other.
// Main thread only.
class SingleInstanceGuard
{
public:
  explicit SingleInstanceGuard(const QString &key);

  // Tries to take the segment; false when another instance holds it. A segment left behind by
  // an instance that died is cleaned up first.
  bool acquire();

private:
  QSharedMemory m_memory;
};
