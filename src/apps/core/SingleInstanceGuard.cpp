#include "core/SingleInstanceGuard.h"

SingleInstanceGuard::SingleInstanceGuard(const QString &key) : m_memory(key) {}

bool SingleInstanceGuard::acquire()
{
  // Attaching and detaching at once removes a segment that no process uses any more.
  if (m_memory.attach(QSharedMemory::ReadWrite)) {
    m_memory.detach();
  }
  return m_memory.create(1, QSharedMemory::ReadWrite);
}
