#include "core/IdleModeApp.h"

#include "core/CoreLog.h"
#include "net/SocketMultiplexer.h"
#include "runtime/IEventQueue.h"

IdleModeApp::IdleModeApp(IEventQueue *events, const QString &processName, const char *daemonName)
    : App(events, processName), m_daemonName(daemonName)
{
}

int IdleModeApp::start()
{
  initApp();
  return mainLoop();
}

void IdleModeApp::startNode()
{
  brimlock::core::log("%z5starting %s", m_daemonName);
}

int IdleModeApp::mainLoop()
{
  m_socketMultiplexer = std::make_unique<SocketMultiplexer>();
  startNode();
  const int code = getEvents()->loop();
  brimlock::core::log("%z4stopping %s", m_daemonName);
  m_socketMultiplexer.reset();
  return code;
}
