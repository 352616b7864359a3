#include "core/ServerApp.h"

#include "computer/Computer.h"
#include "core/AppUtil.h"
#include "core/CoreIpcServer.h"
#include "core/platform/MacComputer.h"
#include "net/NetworkAddress.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPSocketFactory.h"
#include "runtime/Arch.h"
#include "runtime/DisplayException.h"
#include "runtime/Event.h"
#include "runtime/ExitEventData.h"
#include "runtime/IEventQueue.h"
#include "runtime/Log.h"
#include "runtime/SocketException.h"
#include "server/ClientListener.h"
#include "server/ClientProxy.h"
#include "server/Config.h"
#include "server/PrimaryClient.h"
#include "server/Server.h"
#include "server/ServerConfigReadException.h"
#include "settings/CoreStates.h"
#include "settings/Settings.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using brimlock::EventTypes;
using brimlock::log;
using brimlock::core::ConnectionState;
using brimlock::server::Config;

namespace {

constexpr int kDefaultPort = 24800;
// The exit code of the Quit that ends the wait for the clients in
// closeServer; any other code came from someone else's quit request.
constexpr int kServerClosedCode = -0x5e7e;

// Reads the whole file into text; null when done, else why not. Only a
// regular file is read: opening a FIFO would block the core thread until
// someone writes to it, and a folder would read as an empty layout. The file
// is opened without blocking and checked on the descriptor, so nothing can be
// swapped in between.
const char *readRegularFile(const char *path, std::string &text)
{
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return std::strerror(errno);
  }
  struct stat status = {};
  const char *reason = nullptr;
  if (::fstat(fd, &status) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    reason = S_ISDIR(status.st_mode) ? "is a folder, not a file" : "is not a regular file";
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        reason = std::strerror(errno);
        break;
      }
    }
  }
  ::close(fd);
  return reason;
}

void postQuit(IEventQueue *events, int code)
{
  events->addEvent(Event(EventTypes::Quit, nullptr, nullptr, Event::NoFlags, new ExitEventData(code)));
}

} // namespace

ServerApp::ServerApp(IEventQueue *events, const QString &processName)
    : App(events, processName), m_name(Settings::value(Settings::Core::ComputerName).toString().toStdString())
{
}

ServerApp::~ServerApp() = default;

int ServerApp::runInner(int (*startFunc)())
{
  m_listenAddress = std::make_unique<NetworkAddress>(kDefaultPort);
  m_config = std::make_shared<Config>(getEvents());
  const int code = startFunc();
  m_listenAddress.reset();
  return code;
}

int ServerApp::start()
{
  initApp();
  return mainLoop();
}

void ServerApp::parseArgs()
{
  const QString interface = Settings::value(Settings::Core::Interface).toString();
  const int port = Settings::networkPort();
  try {
    if (interface.isEmpty()) {
      *m_listenAddress = NetworkAddress(port);
    } else {
      *m_listenAddress = NetworkAddress(interface.toStdString(), port);
    }
    m_listenAddress->resolve();
  } catch (const SocketAddressException &e) {
    const QByteArray name = processName().toUtf8();
    log("%z0%s: %s\nTry `%s --help' for more information.", name.constData(), e.what(), name.constData());
    bye(3);
  }
}

void ServerApp::loadConfig()
{
  const QString path = Settings::serverConfigFile();
  if (path.isEmpty()) {
    log("%z0no configuration path provided");
    bye(4);
    return;
  }
  if (!loadConfig(path)) {
    log("%z0%s: failed to load config: %s", processName().toUtf8().constData(), path.toUtf8().constData());
    bye(4);
  }
}

bool ServerApp::loadConfig(const QString &path)
{
  return readConfig(path, *m_config);
}

bool ServerApp::readConfig(const QString &path, Config &config) const
{
  const QByteArray pathText = path.toUtf8();
  log("%z4opening configuration \"%s\"", pathText.constData());
  std::string text;
  if (const char *reason = readRegularFile(pathText.constData(), text)) {
    log("%z1configuration \"%s\": %s", pathText.constData(), reason);
    log("%z1cannot open configuration \"%s\"", pathText.constData());
    return false;
  }
  std::istringstream file(text);
  try {
    file >> config;
  } catch (const brimlock::server::ServerConfigReadException &e) {
    log("%z1cannot read configuration \"%s\": %s", pathText.constData(), e.what());
    return false;
  }
  log("%z4configuration read successfully");
  return true;
}

void ServerApp::applyListenAddress(Config &config) const
{
  if (m_listenAddress != nullptr && m_listenAddress->isValid()) {
    config.setBrimlockAddress(*m_listenAddress);
  } else if (!config.getBrimlockAddress().isValid()) {
    NetworkAddress any(kDefaultPort);
    any.resolve();
    config.setBrimlockAddress(any);
  }
}

int ServerApp::mainLoop()
{
  m_socketMultiplexer = std::make_unique<SocketMultiplexer>();

  if (m_config->begin() == m_config->end()) {
    m_config->addComputer(m_name);
  }
  applyListenAddress(*m_config);

  if (m_config->getCanonicalName(m_name).empty()) {
    log("%z0unknown computer name `%s'", m_name.c_str());
    return 1;
  }

  // The reload signal is taken before the server reports that it listens: a reload asked for at
  // once is queued, and handled as soon as the loop runs.
  Arch::getInstance()->setSignalHandler(IArchMultithread::Hangup, &ServerApp::reloadSignalHandler, nullptr);
  try {
    startNode();
  } catch (...) {
    Arch::getInstance()->setSignalHandler(IArchMultithread::Hangup, nullptr, nullptr);
    cleanupServer();
    throw;
  }

  IEventQueue *events = getEvents();
  void *system = events->getSystemTarget();
  events->addHandler(EventTypes::ServerAppReloadConfig, system, [this](const Event &) { reloadConfig(); });
  events->addHandler(EventTypes::ServerAppForceReconnect, system,
                     [this](const Event &) { forceReconnect(); });
  events->addHandler(EventTypes::ServerAppResetServer, system, [this](const Event &) { resetServer(); });

  const int code = events->loop();

  log("%z4stopping server");
  Arch::getInstance()->setSignalHandler(IArchMultithread::Hangup, nullptr, nullptr);
  events->removeHandler(EventTypes::ServerAppForceReconnect, system);
  events->removeHandler(EventTypes::ServerAppReloadConfig, system);
  events->removeHandler(EventTypes::ServerAppResetServer, system);
  cleanupServer();
  log("%z3stopped server");
  return code;
}

void ServerApp::startNode()
{
  log("%z5starting server");
  if (!startServer()) {
    bye(1);
  }
}

std::unique_ptr<brimlock::Computer> ServerApp::createComputer()
{
  return brimlock::core::createMacComputer(getEvents(), true, false);
}

bool ServerApp::initServer()
{
  if (m_state != ServerAppState::NotInitialized) {
    return true;
  }
  try {
    const std::string name = m_config->getCanonicalName(m_name);
    openServerComputer();
    log("%z5creating primary computer");
    m_primaryClient = std::make_unique<PrimaryClient>(name, m_serverComputer.get());
    m_state = ServerAppState::Initialized;
    return true;
  } catch (const X11DisplayUnavailableException &e) {
    log("%z2primary computer unavailable: %s", e.what());
  } catch (const BaseException &e) {
    log("%z0failed to start server: %s", e.what());
  }
  m_primaryClient.reset();
  closeServerComputer();
  return false;
}

void ServerApp::openServerComputer()
{
  m_serverComputer = createComputer();
  IEventQueue *events = getEvents();
  void *target = m_serverComputer->getEventTarget();
  events->addHandler(EventTypes::ComputerError, target, [this](const Event &) { handleComputerError(); });
  events->addHandler(EventTypes::ComputerSuspend, target, [this](const Event &) { handleSuspend(); });
  events->addHandler(EventTypes::ComputerResume, target, [this](const Event &) { handleResume(); });
}

void ServerApp::closeServerComputer()
{
  if (m_serverComputer == nullptr) {
    return;
  }
  IEventQueue *events = getEvents();
  void *target = m_serverComputer->getEventTarget();
  events->removeHandler(EventTypes::ComputerError, target);
  events->removeHandler(EventTypes::ComputerSuspend, target);
  events->removeHandler(EventTypes::ComputerResume, target);
  m_serverComputer.reset();
}

bool ServerApp::startServer()
{
  if (m_state == ServerAppState::Started) {
    return true;
  }
  if (m_state == ServerAppState::NotInitialized && !initServer()) {
    return false;
  }
  if (!m_config->getBrimlockAddress().isValid()) {
    // Never listen on an address that was not resolved.
    applyListenAddress(*m_config);
  }
  try {
    openClientListener(m_config->getBrimlockAddress());
    openServer();
    m_listener->setServer(m_server.get());
  } catch (const SocketAddressInUseException &e) {
    log("%z0cannot listen for clients: %s", e.what());
    m_server.reset();
    closeClientListener();
    return false;
  } catch (const BaseException &e) {
    log("%z0failed to start server: %s", e.what());
    m_server.reset();
    closeClientListener();
    return false;
  }
  log("%z4started server, waiting for clients");
  ipcSendConnectionState(ConnectionState::Listening);
  m_state = ServerAppState::Started;
  return true;
}

void ServerApp::openClientListener(const NetworkAddress &address)
{
  SecurityLevel level = SecurityLevel::PlainText;
  if (Settings::value(Settings::Security::TlsEnabled).toBool()) {
    level = Settings::value(Settings::Security::CheckPeers).toBool() ? SecurityLevel::PeerAuth
                                                                     : SecurityLevel::Encrypted;
  }
  m_listener = std::make_unique<ClientListener>(
      address, std::make_unique<TCPSocketFactory>(getEvents(), m_socketMultiplexer.get(), tlsPaths()),
      getEvents(), level);
  getEvents()->addHandler(EventTypes::ClientAccepted, m_listener.get(),
                          [this](const Event &) { handleClientConnected(); });
}

void ServerApp::closeClientListener()
{
  if (m_listener == nullptr) {
    return;
  }
  getEvents()->removeHandler(EventTypes::ClientAccepted, m_listener.get());
  m_listener.reset();
}

void ServerApp::openServer()
{
  m_server = std::make_unique<Server>(*m_config, m_primaryClient.get(), m_serverComputer.get(), getEvents());
  m_server->setLanguages({[] { return AppUtil::instance().getKeyboardLayoutList(); },
                          [] { return AppUtil::instance().getCurrentLanguageCode(); }});
}

void ServerApp::closeServer()
{
  if (m_server == nullptr) {
    return;
  }
  IEventQueue *events = getEvents();
  m_server->disconnect();
  EventQueueTimer *timer = events->newOneShotTimer(kCloseServerTimeout, nullptr);
  events->addHandler(EventTypes::Timer, timer,
                     [events](const Event &) { postQuit(events, kServerClosedCode); });
  events->addHandler(EventTypes::ServerDisconnected, m_server.get(),
                     [events](const Event &) { postQuit(events, kServerClosedCode); });

  const int code = events->loop();

  events->removeHandler(EventTypes::Timer, timer);
  events->removeHandler(EventTypes::ServerDisconnected, m_server.get());
  events->deleteTimer(timer);
  m_server.reset();
  if (code != kServerClosedCode) {
    // A quit request (IPC "stop", SIGTERM) ended the wait: it still belongs
    // to the main loop, once the reaction that closed the server is over
    // (a new local computer may replace the queue's pending events).
    m_pendingQuit = code;
  }
}

void ServerApp::postPendingQuit()
{
  if (m_pendingQuit) {
    postQuit(getEvents(), *m_pendingQuit);
    m_pendingQuit.reset();
  }
}

void ServerApp::stopServer()
{
  if (m_state != ServerAppState::Started) {
    return;
  }
  closeServer();
  closeClientListener();
  m_state = ServerAppState::Initialized;
}

void ServerApp::cleanupServer()
{
  stopServer();
  if (m_state == ServerAppState::Initialized) {
    m_primaryClient.reset();
    closeServerComputer();
    m_state = ServerAppState::NotInitialized;
  }
}

void ServerApp::handleClientConnected()
{
  if (m_listener == nullptr || m_server == nullptr) {
    return;
  }
  if (std::unique_ptr<ClientProxy> client = m_listener->getNextClient()) {
    m_server->adoptClient(std::move(client));
  }
}

void ServerApp::handleSuspend()
{
  if (m_suspended) {
    return;
  }
  log("%z3suspend");
  stopServer();
  // The listener is closed: the GUI must not show the server as listening.
  ipcSendConnectionState(ConnectionState::Disconnected);
  m_suspended = true;
  postPendingQuit();
}

void ServerApp::handleResume()
{
  if (!m_suspended) {
    return;
  }
  log("%z3resume");
  startServer();
  m_suspended = false;
}

void ServerApp::reloadSignalHandler(IArchMultithread::ThreadSignal, void *)
{
  if (App::s_instance != nullptr) {
    IEventQueue *events = App::s_instance->getEvents();
    events->addEvent(Event(EventTypes::ServerAppReloadConfig, events->getSystemTarget()));
  }
}

void ServerApp::reloadConfig()
{
  log("%z4reload configuration");
  // The layout's computers and options come from the settings file: take up
  // what was changed in it since the start, as the configuration file is.
  Settings::save(false);
  Config fresh(getEvents());
  if (!readConfig(Settings::serverConfigFile(), fresh)) {
    return;
  }
  // The running server needs its own computer in the layout: a layout
  // without it is refused as a whole and the current one stays.
  if (fresh.getCanonicalName(m_name).empty()) {
    log("%z1cannot use the reloaded configuration: it lacks this computer \"%s\"", m_name.c_str());
    return;
  }
  applyListenAddress(fresh);
  *m_config = fresh;
  if (m_server != nullptr) {
    m_server->setConfig(*m_config);
  }
  log("%z3reloaded configuration");
}

void ServerApp::forceReconnect()
{
  if (m_server != nullptr) {
    m_server->disconnect();
  }
}

void ServerApp::resetServer()
{
  log("%z5resetting server");
  stopServer();
  cleanupServer();
  startServer();
  postPendingQuit();
}
