#pragma once

#include "computer/Computer.h"

#include <memory>

class IEventQueue;

// The core program's application: one per process, a server-mode or a client-mode one.
// Everything but getEvents runs on the core thread once the application has been started there.
class IApp
{
public:
  using ByeFunc = void (*)(int exitCode);

  virtual ~IApp() = default;

  // The function bye calls with the exit code.
  virtual void setByeFunc(ByeFunc bye) = 0;
  // Runs the application (initialise, then the main loop) and returns its exit code.
  virtual int start() = 0;
  // Runs the function inside the application's outer frame and returns its result.
  virtual int runInner(int (*startFunc)()) = 0;
  // Starts the server or the client; ends the application with code 1 when that fails.
  virtual void startNode() = 0;
  // Ends the application with the exit code.
  virtual void bye(int exitCode) = 0;
  // Runs the core event loop and returns the exit code.
  virtual int mainLoop() = 0;
  virtual void initApp() = 0;
  // The name of the mode's background service.
  virtual const char *daemonName() const = 0;
  // A new computer over the platform's back end; the caller owns it.
  virtual std::unique_ptr<brimlock::Computer> createComputer() = 0;
  // The event queue the application runs; any thread.
  virtual IEventQueue *getEvents() const = 0;
};
