// The server's computers and life cycle: construction, adoption and refusal,
// closing, disconnection, layouts and options, reports to the GUI.
#include "server/Server.h"

#include "computer/Computer.h"
#include "computer/KeyInfo.h"
#include "net/IpcSend.h"
#include "runtime/Arch.h"
#include "runtime/BrimlockException.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/LatencyProbe.h"
#include "runtime/Log.h"
#include "server/BaseClientProxy.h"
#include "server/ClientProxy.h"
#include "server/ClipboardEventInfo.h"
#include "server/Config.h"
#include "server/InputFilterActions.h"
#include "server/InputFilterConditions.h"
#include "server/PrimaryClient.h"
#include "settings/CoreStates.h"
#include "settings/Settings.h"

#include <QMetaEnum>

#include <algorithm>

using brimlock::EventTypes;
using brimlock::log;
using brimlock::server::Config;
using brimlock::server::kDirections;
using brimlock::server::OptionCode;

namespace {

void sendConnectionState(brimlock::core::ConnectionState state)
{
  const QMetaEnum names = QMetaEnum::fromType<brimlock::core::ConnectionState>();
  ipcSendToClient(QStringLiteral("connectionState"),
                  QLatin1String(names.valueToKey(static_cast<int>(state))));
}

int checkedProtocol()
{
  const int protocol = Settings::networkProtocol();
  if (protocol < 0) {
    throw InvalidProtocolException(QStringLiteral("the setting \"server/protocol\" names no known protocol"));
  }
  return protocol;
}

} // namespace

Server::Server(Config &config, PrimaryClient *primaryClient, brimlock::Computer *computer,
               IEventQueue *events, Clock clock)
    : m_primaryClient(primaryClient), m_active(primaryClient), m_config(&config),
      m_inputFilter(config.getInputFilter()), m_computer(computer), m_events(events),
      m_clock(clock ? std::move(clock) : Clock(&Arch::time)), m_protocol(checkedProtocol())
{
  const std::string ownName = getName(m_primaryClient);
  for (ClipboardInfo &info : m_clipboards) {
    info.m_clipboardOwner = ownName;
    info.m_clipboardSeqNum = m_seqNum;
    info.m_clipboard.open(0);
    info.m_clipboard.empty();
    info.m_clipboard.close();
    info.m_clipboardData = info.m_clipboard.marshall();
  }

  registerHandlers();
  addClient(m_primaryClient);
  setConfig(config);
  m_primaryClient->enable();
  m_inputFilter->setPrimaryClient(m_primaryClient);

  if (!m_disableLockToComputer && (m_primaryClient->getToggleMask() & KeyModifierScrollLock) != 0) {
    log("%z3scroll lock is on, locking cursor to computer");
    m_lockedToComputer = true;
  } else if (m_defaultLockToComputer) {
    log("%z3default computer lock is on, locking cursor to computer");
    m_lockedToComputer = true;
  }
  if (m_lockedToComputer) {
    // While locked no edge may act as a jump zone.
    m_primaryClient->reconfigure(getActivePrimarySides());
  }
}

Server::~Server()
{
  removeHandlers();
  stopSwitch();
  try {
    disconnect();
  } catch (const std::exception &e) {
    log("%z1failed to disconnect: %s", e.what());
  }
  for (auto &[client, timer] : m_oldClients) {
    m_events->deleteTimer(timer);
    m_events->removeHandler(EventTypes::Timer, timer);
    m_events->removeHandler(EventTypes::ClientProxyDisconnected, client);
    deleteAdopted(client);
  }
  m_oldClients.clear();
  m_inputFilter->setPrimaryClient(nullptr);
  m_primaryClient->disable();
  removeClient(m_primaryClient);
  // Computers still listed because the disconnect failed.
  for (const auto &[client, owned] : m_adopted) {
    m_events->removeHandler(EventTypes::ClientProxyDisconnected, client);
  }
  m_adopted.clear();
  m_events->removeHandlers(this);
}

void Server::registerHandlers()
{
  void *filter = m_inputFilter;
  void *own = m_primaryClient->getEventTarget();
  m_events->addHandler(EventTypes::Timer, this, [this](const Event &) { handleSwitchWaitTimeout(); });
  m_events->addHandler(EventTypes::KeyStateKeyDown, filter,
                       [this](const Event &e) { handleKeyDownEvent(e); });
  m_events->addHandler(EventTypes::KeyStateKeyUp, filter, [this](const Event &e) { handleKeyUpEvent(e); });
  m_events->addHandler(EventTypes::KeyStateKeyRepeat, filter,
                       [this](const Event &e) { handleKeyRepeatEvent(e); });
  m_events->addHandler(EventTypes::PrimaryButtonDown, filter, [this](const Event &e) {
    if (const auto *info = static_cast<const ButtonInfo *>(e.getData())) {
      onMouseDown(info->m_button);
    }
  });
  m_events->addHandler(EventTypes::PrimaryButtonUp, filter, [this](const Event &e) {
    if (const auto *info = static_cast<const ButtonInfo *>(e.getData())) {
      onMouseUp(info->m_button);
    }
  });
  m_events->addHandler(EventTypes::PrimaryMotionOnPrimary, own, [this](const Event &e) {
    if (const auto *info = static_cast<const MotionInfo *>(e.getData())) {
      onMouseMovePrimary(info->m_x, info->m_y);
    }
  });
  m_events->addHandler(EventTypes::PrimaryMotionOnSecondary, own, [this](const Event &e) {
    brimlock::latency::mark(brimlock::latency::Stage::Dispatched);
    if (const auto *info = static_cast<const MotionInfo *>(e.getData())) {
      onMouseMoveSecondary(info->m_x, info->m_y);
    }
  });
  m_events->addHandler(EventTypes::PrimaryWheel, own, [this](const Event &e) {
    if (const auto *info = static_cast<const WheelInfo *>(e.getData())) {
      onMouseWheel(info->m_xDelta, info->m_yDelta);
    }
  });
  m_events->addHandler(EventTypes::PrimaryScreensaverActivated, own,
                       [this](const Event &) { onScreensaver(true); });
  m_events->addHandler(EventTypes::PrimaryScreensaverDeactivated, own,
                       [this](const Event &) { onScreensaver(false); });
  m_events->addHandler(EventTypes::ServerSwitchToComputer, filter,
                       [this](const Event &e) { handleSwitchToComputerEvent(e); });
  m_events->addHandler(EventTypes::ServerSwitchInDirection, filter,
                       [this](const Event &e) { handleSwitchInDirectionEvent(e); });
  m_events->addHandler(EventTypes::ServerToggleComputer, filter,
                       [this](const Event &) { handleToggleComputerEvent(); });
  m_events->addHandler(EventTypes::ServerKeyboardBroadcast, filter,
                       [this](const Event &e) { handleKeyboardBroadcastEvent(e); });
  m_events->addHandler(EventTypes::ServerLockCursorToComputer, filter,
                       [this](const Event &e) { handleLockCursorToComputerEvent(e); });
  m_events->addHandler(EventTypes::PrimaryFakeInputBegin, filter,
                       [this](const Event &) { m_primaryClient->fakeInputBegin(); });
  m_events->addHandler(EventTypes::PrimaryFakeInputEnd, filter,
                       [this](const Event &) { m_primaryClient->fakeInputEnd(); });
}

void Server::removeHandlers()
{
  void *filter = m_inputFilter;
  void *own = m_primaryClient->getEventTarget();
  m_events->removeHandler(EventTypes::Timer, this);
  for (EventTypes type :
       {EventTypes::KeyStateKeyDown, EventTypes::KeyStateKeyUp, EventTypes::KeyStateKeyRepeat,
        EventTypes::PrimaryButtonDown, EventTypes::PrimaryButtonUp, EventTypes::ServerSwitchToComputer,
        EventTypes::ServerSwitchInDirection, EventTypes::ServerToggleComputer,
        EventTypes::ServerKeyboardBroadcast, EventTypes::ServerLockCursorToComputer,
        EventTypes::PrimaryFakeInputBegin, EventTypes::PrimaryFakeInputEnd}) {
    m_events->removeHandler(type, filter);
  }
  for (EventTypes type :
       {EventTypes::PrimaryMotionOnPrimary, EventTypes::PrimaryMotionOnSecondary, EventTypes::PrimaryWheel,
        EventTypes::PrimaryScreensaverActivated, EventTypes::PrimaryScreensaverDeactivated}) {
    m_events->removeHandler(type, own);
  }
}

std::string Server::getName(const BaseClientProxy *client) const
{
  std::string name = m_config->getCanonicalName(client->getName());
  return name.empty() ? client->getName() : name;
}

bool Server::addClient(BaseClientProxy *client)
{
  const std::string name = getName(client);
  if (m_clients.count(name) != 0) {
    return false;
  }
  void *target = client->getEventTarget();
  m_events->addHandler(EventTypes::ComputerShapeChanged, target,
                       [this, client](const Event &) { handleShapeChanged(client); });
  m_events->addHandler(EventTypes::ClipboardGrabbed, target,
                       [this, client](const Event &e) { handleClipboardGrabbed(e, client); });
  m_events->addHandler(EventTypes::ClipboardChanged, target, [this, client](const Event &e) {
    const auto *info = static_cast<const ClipboardEventInfo *>(e.getData());
    if (info != nullptr && m_clientSet.count(client) != 0) {
      onClipboardChanged(client, info->m_id, info->m_sequenceNumber);
    }
  });
  m_clientSet.insert(client);
  m_clients.emplace(name, client);

  int32_t x = 0;
  int32_t y = 0;
  client->getCursorPos(x, y);
  client->setJumpCursorPos(x, y);
  m_primaryClient->reconfigure(getActivePrimarySides());
  return true;
}

bool Server::removeClient(BaseClientProxy *client)
{
  if (m_clientSet.erase(client) == 0) {
    return false;
  }
  void *target = client->getEventTarget();
  m_events->removeHandler(EventTypes::ComputerShapeChanged, target);
  m_events->removeHandler(EventTypes::ClipboardGrabbed, target);
  m_events->removeHandler(EventTypes::ClipboardChanged, target);
  for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
    if (it->second == client) {
      m_clients.erase(it);
      break;
    }
  }
  return true;
}

void Server::adoptClient(std::unique_ptr<BaseClientProxy> adopted)
{
  // From here the server's lists hold the computer; it is deleted when it is removed.
  BaseClientProxy *client = adopted.get();
  m_adopted.emplace(client, std::move(adopted));
  m_events->addHandler(EventTypes::ClientProxyDisconnected, client,
                       [this, client](const Event &) { handleClientDisconnected(client); });

  if (!m_config->isComputer(client->getName())) {
    log("%z2unrecognised client name \"%s\", check server config", client->getName().c_str());
    ipcSendToClient(QStringLiteral("unrecognisedClient"), QString::fromStdString(client->getName()));
    closeClient(client, "EUNK");
    return;
  }
  if (!addClient(client)) {
    log("%z2a client with name \"%s\" is already connected", getName(client).c_str());
    closeClient(client, "EBSY");
    return;
  }

  const std::string name = getName(client);
  log("%z4client \"%s\" has connected", name.c_str());
  sendConnectionState(brimlock::core::ConnectionState::Connected);
  sendConnectedClientsIpc();
  sendOptions(client);
  if (m_activeSaver != nullptr) {
    client->screensaver(true);
  }
  Event connected(EventTypes::ServerComputerConnected, m_primaryClient->getEventTarget(),
                  new std::string(name));
  connected.setDataRelease(&Event::deleteObject<std::string>);
  m_events->addEvent(connected);
}

void Server::closeClient(BaseClientProxy *client, const char *message)
{
  log("%z3disconnecting client \"%s\"", getName(client).c_str());
  if (auto *proxy = dynamic_cast<ClientProxy *>(client)) {
    proxy->close(message);
  }
  EventQueueTimer *timer = m_events->newOneShotTimer(kCloseTimeout, nullptr);
  m_events->addHandler(EventTypes::Timer, timer,
                       [this, client](const Event &) { handleClientCloseTimeout(client); });
  const bool wasListed = removeClient(client);
  m_oldClients[client] = timer;
  forceLeaveClient(client);
  if (wasListed) {
    // The computer no longer takes part, whether or not it ever closes its
    // connection: the GUI must not keep listing it.
    sendConnectionStateIpc();
    sendConnectedClientsIpc();
  }
}

void Server::closeClients(const Config &config)
{
  std::vector<BaseClientProxy *> removed;
  for (const auto &[name, client] : m_clients) {
    if (client != m_primaryClient && !config.isCanonicalName(name)) {
      removed.push_back(client);
    }
  }
  for (BaseClientProxy *client : removed) {
    closeClient(client, "CBYE");
  }
}

void Server::forceLeaveClient(BaseClientProxy *client)
{
  BaseClientProxy *active = m_activeSaver != nullptr ? m_activeSaver : m_active;
  if (active == client) {
    m_primaryClient->getCursorCenter(m_x, m_y);
    if (m_switchTarget == client) {
      stopSwitch();
    }
    log("%z3jump from \"%s\" to \"%s\" at %d,%d", getName(client).c_str(), getName(m_primaryClient).c_str(),
        m_x, m_y);
    m_active = m_primaryClient;
    if (m_activeSaver == nullptr) {
      m_primaryClient->enter(m_x, m_y, m_seqNum, m_primaryClient->getToggleMask(), false);
    }
  }
  if (m_activeSaver == client) {
    m_activeSaver = nullptr;
  }
  if (m_switchTarget == client) {
    stopSwitch();
  }
  m_primaryClient->reconfigure(getActivePrimarySides());
}

void Server::postDisconnectedWhenAlone()
{
  if (m_clients.size() == 1 && m_oldClients.empty()) {
    m_events->addEvent(Event(EventTypes::ServerDisconnected, this));
  }
}

void Server::removeActiveClient(BaseClientProxy *client)
{
  if (removeClient(client)) {
    forceLeaveClient(client);
    m_events->removeHandler(EventTypes::ClientProxyDisconnected, client);
    postDisconnectedWhenAlone();
  }
}

void Server::removeOldClient(BaseClientProxy *client)
{
  const auto found = m_oldClients.find(client);
  if (found == m_oldClients.end()) {
    return;
  }
  m_events->removeHandler(EventTypes::ClientProxyDisconnected, client);
  m_events->removeHandler(EventTypes::Timer, found->second);
  m_events->deleteTimer(found->second);
  m_oldClients.erase(found);
  postDisconnectedWhenAlone();
}

void Server::handleClientDisconnected(BaseClientProxy *client)
{
  removeActiveClient(client);
  removeOldClient(client);
  sendConnectionStateIpc();
  sendConnectedClientsIpc();
  deleteAdopted(client);
}

void Server::handleClientCloseTimeout(BaseClientProxy *client)
{
  log("%z3forced disconnection of client \"%s\"", getName(client).c_str());
  removeOldClient(client);
  deleteAdopted(client);
}

void Server::deleteAdopted(BaseClientProxy *client)
{
  // Out of the map first; the computer goes with the node.
  const auto node = m_adopted.extract(client);
}

void Server::disconnect()
{
  if (m_clients.size() > 1 || !m_oldClients.empty()) {
    closeClients(Config(nullptr));
  } else {
    m_events->addEvent(Event(EventTypes::ServerDisconnected, this));
  }
}

bool Server::setConfig(const Config &config)
{
  if (!config.isComputer(getName(m_primaryClient))) {
    return false;
  }
  closeClients(config);
  processOptions();
  if (!m_disableLockToComputer && !m_config->hasLockToComputerAction()) {
    addDefaultLockRule();
  }
  m_primaryClient->reconfigure(getActivePrimarySides());
  for (const auto &[name, client] : m_clients) {
    sendOptions(client);
  }
  return true;
}

void Server::addDefaultLockRule()
{
  InputFilter::Rule rule(new InputFilter::KeystrokeCondition(m_events, kKeyScrollLock, 0));
  rule.adoptAction(
      new InputFilter::LockCursorToComputerAction(m_events, brimlock::server::ToggleMode::Toggle), true);
  m_inputFilter->addFilterRule(rule);
}

void Server::processOptions()
{
  const brimlock::server::ComputerOptions *options = m_config->getOptions("");
  bool relativeMoves = m_relativeMoves;
  if (options != nullptr) {
    for (const auto &[code, value] : *options) {
      if (code == brimlock::server::kOptionClipboardSharing) {
        m_enableClipboard = value != 0;
        if (value == 0) {
          log("%z3clipboard sharing is disabled");
        }
      } else if (code == brimlock::server::kOptionClipboardSharingSize) {
        if (value > 0) {
          m_maximumClipboardSize = static_cast<std::size_t>(value);
        } else {
          m_maximumClipboardSize = 0;
          log("%z3clipboard sharing is disabled because the maximum shared clipboard size is set to 0");
        }
      } else if (code == brimlock::server::kOptionDisableLockToComputer) {
        m_disableLockToComputer = value != 0;
      } else if (code == brimlock::server::kOptionDefaultLockToComputerState) {
        m_defaultLockToComputer = value != 0;
      } else if (code == brimlock::server::kOptionRelativeMouseMoves) {
        relativeMoves = value != 0;
      } else if (code == brimlock::server::kOptionComputerSwitchTwoTap) {
        m_switchTwoTapDelay = std::max(0.0, value * 0.001);
        stopSwitchTwoTap();
      } else if (code == brimlock::server::kOptionComputerSwitchDelay) {
        m_switchWaitDelay = std::max(0.0, value * 0.001);
        stopSwitchWait();
      }
    }
  }
  if (m_relativeMoves && !relativeMoves) {
    stopRelativeMoves();
  }
  m_relativeMoves = relativeMoves;

  const int protocol = Settings::networkProtocol();
  if (protocol < 0) {
    // The dialect was checked when the server started; keep speaking it.
    log("%z1the setting \"server/protocol\" names no known protocol, keeping the current one");
  } else {
    m_protocol = protocol;
  }
}

void Server::sendOptions(BaseClientProxy *client) const
{
  std::vector<uint32_t> list;
  auto append = [&list](const brimlock::server::ComputerOptions *options) {
    if (options == nullptr) {
      return;
    }
    for (const auto &[code, value] : *options) {
      list.push_back(code);
      list.push_back(static_cast<uint32_t>(value));
    }
  };
  append(m_config->getOptions(getName(client)));
  append(m_config->getOptions(""));
  client->resetOptions();
  client->setOptions(list);
}

std::string Server::protocolString() const
{
  switch (m_protocol) {
  case 0:
    return "Halvern";
  case 1:
    return "Quillet";
  case -1:
    throw InvalidProtocolException();
  default:
    return {};
  }
}

std::size_t Server::getMaximumClipboardSizeBytes() const
{
  return m_maximumClipboardSize * 1024;
}

std::vector<std::string> Server::getKeyboardLayoutList() const
{
  return m_languages.m_list ? m_languages.m_list() : std::vector<std::string>();
}

void Server::getClients(std::vector<std::string> &list) const
{
  list.clear();
  for (const auto &entry : m_clients) {
    list.push_back(entry.first);
  }
}

void Server::getCursorPos(int32_t &x, int32_t &y) const
{
  x = m_x;
  y = m_y;
}

uint32_t Server::getActivePrimarySides() const
{
  if (m_lockedToComputer) {
    return 0;
  }
  uint32_t sides = 0;
  const std::string own = getName(m_primaryClient);
  for (Direction dir : kDirections) {
    if (m_config->hasNeighbor(own, dir)) {
      sides |= 1u << static_cast<unsigned>(dir);
    }
  }
  return sides;
}

void Server::sendConnectedClientsIpc() const
{
  const std::string own = getName(m_primaryClient);
  QStringList names;
  for (const auto &entry : m_clients) {
    if (entry.first != own) {
      names.append(QString::fromStdString(entry.first));
    }
  }
  ipcSendToClient(QStringLiteral("connectedClients"), names.join(QLatin1Char(',')));
}

void Server::sendConnectionStateIpc() const
{
  sendConnectionState(m_clients.size() < 2 ? brimlock::core::ConnectionState::Listening
                                           : brimlock::core::ConnectionState::Connected);
}
