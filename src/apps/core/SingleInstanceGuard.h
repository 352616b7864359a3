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

  enum class Outcome {
    Acquired,
    // Another instance holds the segment.
    HeldByAnother,
    // The system would not make the segment for another reason (no room, no permission): whether
    // another instance runs cannot be told; error() says why.
    Unavailable,
  };

  // Tries to take the segment. A segment left behind by an instance that died is cleaned up first.
  Outcome acquire();
  QString error() const;

private:
  QSharedMemory m_memory;
};
