#pragma once

#include "runtime/EventData.h"

// The data object of a Quit event: the code that EventQueue::loop returns.
class ExitEventData : public EventData
{
public:
  explicit ExitEventData(int exitCode) : m_exitCode(exitCode) {}

  int getExitCode() const { return m_exitCode; }

private:
  int m_exitCode;
};
