#include "core/ClientApp.h"

#include "client/Client.h"
#include "computer/Computer.h"
#include "core/AppUtil.h"
#include "core/platform/MacComputer.h"
#include "net/IpcSend.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPSocketFactory.h"
#include "runtime/DisplayException.h"
#include "runtime/Event.h"
#include "runtime/EventQueueTimer.h"
#include "runtime/IEventQueue.h"
#include "runtime/Log.h"
#include "runtime/SocketException.h"
#include "settings/CoreStates.h"
#include "settings/Settings.h"

#include <QMetaEnum>
#include <QStringList>

#include <memory>
#include <stdexcept>

using brimlock::EventTypes;
using brimlock::log;

namespace {

const char *const kNoServers = "No server addresses configured";

// Tells the GUI why the latest attempt failed, at each failed attempt.
void reportFailure(const Client::FailInfo *info)
{
  const auto failure = info != nullptr ? info->m_failure : brimlock::core::ConnectionFailure::Other;
  ipcSendToClient(QStringLiteral("connectionFailed"),
                  QLatin1String(QMetaEnum::fromType<brimlock::core::ConnectionFailure>().valueToKey(
                      static_cast<int>(failure))));
}

} // namespace

ClientApp::ClientApp(IEventQueue *events, const QString &processName) : App(events, processName) {}

ClientApp::~ClientApp()
{
  stopClient();
}

void ClientApp::parseArgs()
{
  const QString remoteHost = Settings::value(Settings::Client::RemoteHost).toString();
  if (remoteHost.isEmpty()) {
    return;
  }
  const int port = Settings::networkPort();
  const QByteArray name = processName().toUtf8();

  for (const QString &rawPiece : remoteHost.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString piece = rawPiece.trimmed();
    if (piece.isEmpty()) {
      continue;
    }
    const std::string text = piece.toStdString();
    try {
      NetworkAddress address(text, port);
      if (address.getPort() == 0) {
        // No server listens on port 0: refused here as the server refuses it, rather than
        // retried for ever.
        throw SocketAddressException(SocketAddressException::SocketError::BadPort, text, 0);
      }
      try {
        address.resolve();
        log("%z4added server address: %s", text.c_str());
      } catch (const SocketAddressException &e) {
        // Kept unresolved: each attempt resolves it again.
        log("%z2could not resolve address '%s': %s (will retry later)", text.c_str(), e.what());
      }
      m_serverAddresses.push_back(address);
    } catch (const SocketAddressException &e) {
      if (e.getError() == SocketAddressException::SocketError::BadPort) {
        log("%z0%s: %s\nTry `%s --help' for more information.", name.constData(), e.what(), name.constData());
        bye(1);
        return;
      }
      // Not even an address to resolve later.
      log("%z2could not resolve address '%s': %s (will retry later)", text.c_str(), e.what());
    }
  }

  if (m_serverAddresses.empty()) {
    log("%z0%s: no valid server addresses specified\nTry `%s --help' for more information.", name.constData(),
        name.constData());
    bye(1);
    return;
  }
  log("%z3configured %zu server address(es)", m_serverAddresses.size());
}

int ClientApp::start()
{
  initApp();
  return mainLoop();
}

void ClientApp::startNode()
{
  log("%z5starting client");
  if (!startClient()) {
    bye(1);
  }
}

int ClientApp::mainLoop()
{
  m_socketMultiplexer = std::make_unique<SocketMultiplexer>();
  startNode();
  const int code = getEvents()->loop();
  log("%z4stopping client");
  stopClient();
  log("%z3stopped client");
  return code;
}

std::unique_ptr<brimlock::Computer> ClientApp::createComputer()
{
  const bool languageSync = Settings::value(Settings::Client::LanguageSync).toBool();
  log("%z3keyboard language sync is %s", languageSync ? "enabled" : "disabled");
  return brimlock::core::createMacComputer(getEvents(), false, languageSync);
}

bool ClientApp::startClient()
{
  std::unique_ptr<brimlock::Computer> createdComputer;
  try {
    if (m_clientComputer == nullptr) {
      createdComputer = createComputer();
      getEvents()->addHandler(EventTypes::ComputerError, createdComputer->getEventTarget(),
                              [this](const Event &) { handleComputerError(); });
      const std::string name = Settings::value(Settings::Core::ComputerName).toString().toStdString();
      if (m_serverAddresses.empty()) {
        throw std::runtime_error(kNoServers);
      }
      m_client = openClient(name, m_serverAddresses[m_serverIndex], createdComputer.get());
      m_clientComputer = std::move(createdComputer);
      log("%z3started client");
    }

    if (m_serverAddresses.empty()) {
      throw std::runtime_error(kNoServers);
    }
    m_client->setServerAddress(m_serverAddresses[m_serverIndex]);
    m_client->connect(m_resolvedAddressIndex);
    return true;
  } catch (const X11DisplayUnavailableException &e) {
    log("%z2secondary computer unavailable: %s", e.what());
    closeClientComputer(std::move(createdComputer));
    scheduleClientRestart(retryTime());
    return true;
  } catch (const BaseException &e) {
    log("%z0failed to start client: %s", e.what());
    closeClientComputer(std::move(createdComputer));
    m_retryCount = 0;
    return false;
  } catch (...) {
    // Ends the run (the core thread's body reports it); the computer goes first.
    closeClientComputer(std::move(createdComputer));
    throw;
  }
}

std::unique_ptr<Client> ClientApp::openClient(const std::string &name, const NetworkAddress &address,
                                              brimlock::Computer *computer)
{
  auto client = std::make_unique<Client>(
      getEvents(), name, address,
      std::make_unique<TCPSocketFactory>(getEvents(), m_socketMultiplexer.get(), tlsPaths()), computer);
  client->setLayoutSource([] { return AppUtil::instance().getKeyboardLayoutList(); });

  void *target = client->getEventTarget();
  getEvents()->addHandler(EventTypes::ClientConnected, target,
                          [this](const Event &) { handleClientConnected(); });
  getEvents()->addHandler(EventTypes::ClientConnectionFailed, target,
                          [this](const Event &event) { handleClientFailed(event); });
  getEvents()->addHandler(EventTypes::ClientConnectionRefused, target,
                          [this](const Event &event) { handleClientRefused(event); });
  getEvents()->addHandler(EventTypes::ClientDisconnected, target,
                          [this](const Event &) { handleClientDisconnected(); });
  return client;
}

void ClientApp::closeClientComputer(std::unique_ptr<brimlock::Computer> computer)
{
  if (computer != nullptr) {
    getEvents()->removeHandler(EventTypes::ComputerError, computer->getEventTarget());
  }
}

void ClientApp::stopClient()
{
  if (m_client != nullptr) {
    void *target = m_client->getEventTarget();
    getEvents()->removeHandler(EventTypes::ClientConnected, target);
    getEvents()->removeHandler(EventTypes::ClientConnectionFailed, target);
    getEvents()->removeHandler(EventTypes::ClientConnectionRefused, target);
    getEvents()->removeHandler(EventTypes::ClientDisconnected, target);
    m_client.reset();
  }
  closeClientComputer(std::move(m_clientComputer));
  m_retryCount = 0;
}

double ClientApp::retryDelay(bool dynamicInterval, uint32_t retryCount)
{
  if (!dynamicInterval || retryCount < 300) {
    return 1.0;
  }
  if (retryCount < 360) {
    return 5.0;
  }
  if (retryCount < 390) {
    return 10.0;
  }
  if (retryCount < 410) {
    return 30.0;
  }
  if (retryCount < 420) {
    return 60.0;
  }
  if (retryCount < 430) {
    return 120.0;
  }
  return 300.0;
}

double ClientApp::retryTime() const
{
  return retryDelay(Settings::value(Settings::Client::DynamicConnectionRetry).toBool(), m_retryCount);
}

void ClientApp::scheduleClientRestart(double delay)
{
  log("%z4retry in %.0f seconds", delay);
  ipcSendToClient(QStringLiteral("retryIn"), QString::number(delay, 'f', 0));

  EventQueueTimer *timer = getEvents()->newOneShotTimer(delay, nullptr);
  getEvents()->addHandler(EventTypes::Timer, timer, [this, timer](const Event &) {
    getEvents()->deleteTimer(timer);
    getEvents()->removeHandler(EventTypes::Timer, timer);
    restart();
  });
}

void ClientApp::restart()
{
  // A start that fails here must not end the retries: the next one is
  // scheduled as after any other failure.
  if (!startClient()) {
    scheduleClientRestart(retryTime());
  }
}

void ClientApp::handleClientConnected()
{
  log("%z4connected to server");
  ipcSendConnectionState(brimlock::core::ConnectionState::Connected);
  m_serverIndex = 0;
  m_resolvedAddressIndex = 0;
}

void ClientApp::handleClientFailed(const Event &event)
{
  const auto *info = static_cast<const Client::FailInfo *>(event.getData());
  const std::string reason = info != nullptr ? info->m_what : std::string();
  reportFailure(info);

  ++m_resolvedAddressIndex;
  if (m_resolvedAddressIndex < m_client->getResolvedAddressCount()) {
    log("%z2failed to connect to server=%s, trying next resolved address", reason.c_str());
    scheduleClientRestart(retryTime());
    return;
  }

  m_resolvedAddressIndex = 0;
  if (m_serverAddresses.size() >= 2) {
    m_serverIndex = (m_serverIndex + 1) % m_serverAddresses.size();
    log("%z4switching to server %zu of %zu", m_serverIndex + 1, m_serverAddresses.size());
  }
  if (m_serverIndex == 0) {
    refused(reason);
    return;
  }
  log("%z2failed to connect to server=%s, trying next server in list", reason.c_str());
  scheduleClientRestart(retryTime());
}

void ClientApp::handleClientRefused(const Event &event)
{
  const auto *info = static_cast<const Client::FailInfo *>(event.getData());
  reportFailure(info);
  refused(info != nullptr ? info->m_what : std::string());
}

void ClientApp::refused(const std::string &reason)
{
  log("%z2failed to connect to server: %s", reason.c_str());
  scheduleClientRestart(retryTime());
  ++m_retryCount;
}

void ClientApp::handleClientDisconnected()
{
  m_retryCount = 0;
  log("%z4disconnected from server");
  ipcSendConnectionState(brimlock::core::ConnectionState::Disconnected);
  scheduleClientRestart(retryTime());
}
