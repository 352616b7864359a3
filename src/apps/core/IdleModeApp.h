#pragma once

#include "core/App.h"

// The application of a mode whose sharing work is not part of this program yet: it starts,
// runs the core event loop until a quit, and stops, with the exit codes of a real mode.
class IdleModeApp : public App
{
  Q_OBJECT

public:
  // daemonName is the mode's service name ("tolvane-server" or "tolvane-client").
  IdleModeApp(IEventQueue *events, const QString &processName, const char *daemonName);

  void parseArgs() override {}
  void loadConfig() override {}
  bool loadConfig(const QString &) override { return true; }

  int start() override;
  int runInner(int (*startFunc)()) override { return startFunc(); }
  void startNode() override;
  int mainLoop() override;
  const char *daemonName() const override { return m_daemonName; }
  // This mode drives no computer: null.
  brimlock::Computer *createComputer() override { return nullptr; }

private:
  const char *m_daemonName;
};
