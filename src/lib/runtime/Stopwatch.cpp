#include "runtime/Stopwatch.h"

#include "runtime/Arch.h"

Stopwatch::Stopwatch(bool triggered) : m_triggered(triggered), m_stopped(triggered)
{
  if (!triggered) {
    m_mark = Arch::time();
  }
}

double Stopwatch::reset()
{
  if (m_stopped) {
    const double elapsed = m_mark;
    m_mark = 0.0;
    return elapsed;
  }
  const double now = Arch::time();
  const double elapsed = now - m_mark;
  m_mark = now;
  return elapsed;
}

void Stopwatch::stop()
{
  if (m_stopped) {
    return;
  }
  m_mark = Arch::time() - m_mark;
  m_stopped = true;
}

void Stopwatch::start()
{
  m_triggered = false;
  if (!m_stopped) {
    return;
  }
  m_mark = Arch::time() - m_mark;
  m_stopped = false;
}

void Stopwatch::setTrigger()
{
  stop();
  m_triggered = true;
}

double Stopwatch::getTime()
{
  if (m_triggered) {
    const double elapsed = m_mark;
    start();
    return elapsed;
  }
  return static_cast<const Stopwatch *>(this)->getTime();
}

double Stopwatch::getTime() const
{
  return m_stopped ? m_mark : Arch::time() - m_mark;
}
