#include "core/SingleInstanceGuard.h"

SingleInstanceGuard::SingleInstanceGuard(const QString &key) : m_memory(key) {}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire()
{
  // Attaching and detaching at once removes a segment that no process uses any more.
  if (m_memory.attach(QSharedMemory::ReadWrite)) {
    m_memory.detach();
  }
  if (m_memory.create(1, QSharedMemory::ReadWrite)) {
    return Outcome::Acquired;
  }
  return m_memory.error() == QSharedMemory::AlreadyExists ? Outcome::HeldByAnother : Outcome::Unavailable;
}

QString SingleInstanceGuard::error() const
{
  return m_memory.errorString();
}
