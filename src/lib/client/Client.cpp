#include "client/Client.h"

#include "client/ServerProxy.h"
#include "client/ServerProxy1_7.h"
#include "client/ServerProxy1_8.h"
#include "computer/Computer.h"
#include "net/ConnectFailure.h"
#include "net/IDataSocket.h"
#include "net/ISocketFactory.h"
#include "net/IpcSend.h"
#include "protocol/Clipboard.h"
#include "protocol/OptionTypes.h"
#include "protocol/PacketStreamFilter.h"
#include "protocol/PeerText.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/Arch.h"
#include "runtime/BaseException.h"
#include "runtime/BrimlockException.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/Log.h"
#include "runtime/SocketException.h"
#include "settings/CoreStates.h"
#include "settings/Settings.h"

#include <QMetaEnum>

#include <cstring>
#include <memory>

using brimlock::EventTypes;
using namespace brimlock::server;
using brimlock::log;
using brimlock::core::ConnectionFailure;
using brimlock::core::ConnectionRefusal;
using brimlock::core::ConnectionState;

namespace {

// Time allowed for connecting, the TLS hand-shake and the server's hello.
constexpr double kConnectTimeout = 2.0;
// Time allowed from the hello to the server's options, which end its
// hand-shake (as much as the server allows a client).
constexpr double kHandshakeTimeout = 30.0;

// The reason of an attempt that the server ended before its hand-shake finished (as a server
// that turns a connection away without a word does).
constexpr const char *kClosedBeforeHandshake =
    "the server closed the connection before the handshake finished";

// The two dialect words a server may greet with, compared without regard to case.
bool knownDialect(const std::string &word)
{
  return QString::fromStdString(word).compare(QLatin1String(kDialectHalvern), Qt::CaseInsensitive) == 0 ||
         QString::fromStdString(word).compare(QLatin1String(kDialectQuillet), Qt::CaseInsensitive) == 0;
}

// Why a connect failed, for the user, from what the socket said.
ConnectionFailure connectFailure(const Event &event)
{
  const auto *failure = dynamic_cast<const ConnectFailure *>(event.getDataObject());
  switch (failure != nullptr ? failure->kind() : ConnectFailure::Kind::Other) {
  case ConnectFailure::Kind::Refused:
    return ConnectionFailure::Refused;
  case ConnectFailure::Kind::Unreachable:
    return ConnectionFailure::Unreachable;
  case ConnectFailure::Kind::TimedOut:
    return ConnectionFailure::TimedOut;
  case ConnectFailure::Kind::Untrusted:
    return ConnectionFailure::Untrusted;
  case ConnectFailure::Kind::Secure:
    return ConnectionFailure::SecureFailed;
  case ConnectFailure::Kind::Closed:
    return ConnectionFailure::ClosedBeforeHandshake;
  case ConnectFailure::Kind::Other:
    break;
  }
  return ConnectionFailure::Other;
}

// Why an attempt failed before it reached the server, for the user.
ConnectionFailure startFailure(const BaseException &e)
{
  // The address was read when the list was made: what fails now is finding the name (also when
  // no name server answers, as on a network without one).
  using SocketError = SocketAddressException::SocketError;
  const auto *address = dynamic_cast<const SocketAddressException *>(&e);
  if (address != nullptr &&
      (address->getError() == SocketError::NotFound || address->getError() == SocketError::NoAddress ||
       address->getError() == SocketError::Unknown)) {
    return ConnectionFailure::HostNotFound;
  }
  return ConnectionFailure::Other;
}

// The name a server of this system takes: one that the settings would store unchanged.
bool isValidComputerName(const std::string &name)
{
  const QString text = QString::fromStdString(name);
  return !name.empty() && text.toStdString() == name && Settings::cleanComputerName(text) == text;
}

} // namespace

Client::DisconnectRequest::DisconnectRequest(Kind kind, const char *message)
    : m_kind(kind), m_reason(ConnectionRefusal::ProtocolError), m_message(message == nullptr ? "" : message)
{
}

Client::DisconnectRequest::DisconnectRequest(ConnectionRefusal reason, const char *message)
    : m_kind(Kind::Refusal), m_reason(reason), m_message(message == nullptr ? "" : message)
{
}

Client::Client(IEventQueue *events, const std::string &name, const NetworkAddress &address,
               std::unique_ptr<ISocketFactory> socketFactory, brimlock::Computer *computer)
    : m_name(name), m_serverAddress(address), m_socketFactory(std::move(socketFactory)), m_computer(computer),
      m_events(events), m_useTls(Settings::value(Settings::Security::TlsEnabled).toBool()),
      // The same setting and unit (MiB) as the server's limit.
      m_receiveClipboardSize(Settings::value(Settings::Server::ClipboardSize).toULongLong() << 10)
{
  m_events->addHandler(EventTypes::ComputerSuspend, getEventTarget(),
                       [this](const Event &) { handleSuspend(); });
  m_events->addHandler(EventTypes::ComputerResume, getEventTarget(),
                       [this](const Event &) { handleResume(); });
}

Client::~Client()
{
  m_events->removeHandler(EventTypes::ComputerSuspend, getEventTarget());
  m_events->removeHandler(EventTypes::ComputerResume, getEventTarget());
  cleanupTimer();
  cleanupComputer();
  cleanupConnecting();
  cleanupConnection();
}

std::vector<std::string> Client::localLayouts() const
{
  return m_layoutSource ? m_layoutSource() : std::vector<std::string>();
}

void Client::connect(size_t addressIndex)
{
  if (m_stream != nullptr) {
    return;
  }
  if (m_suspended) {
    m_connectOnResume = true;
    return;
  }

  try {
    m_resolvedAddressCount = m_serverAddress.resolve(addressIndex);
    if (m_serverAddress.isValid()) {
      log("%z4connecting to '%s': %s:%i", m_serverAddress.getHostname().c_str(),
          Arch::getInstance()->addrToString(m_serverAddress.getAddress()).c_str(), m_serverAddress.getPort());
      ipcSendConnectionState(ConnectionState::Connecting);
    }

    const SecurityLevel level = m_useTls ? SecurityLevel::PeerAuth : SecurityLevel::PlainText;
    std::unique_ptr<IDataSocket> socket =
        m_socketFactory->create(Arch::getInstance()->getAddrFamily(m_serverAddress.getAddress()), level);
    bindNetworkInterface(socket.get());

    IDataSocket *connecting = socket.get();
    m_stream = std::make_unique<PacketStreamFilter>(m_events, socket.release(), true);
    log("%z5connecting to server");
    setupConnecting();
    setupTimer(kConnectTimeout, &Client::handleConnectTimeout);
    connecting->connect(m_serverAddress);
  } catch (const BaseException &e) {
    cleanupTimer();
    cleanupConnecting();
    deleteStream();
    log("%z5connection failed");
    sendConnectionFailedEvent(e.what(), startFailure(e));
  }
}

void Client::bindNetworkInterface(IDataSocket *socket) const
{
  const QString interfaceText = Settings::value(Settings::Core::Interface).toString();
  if (interfaceText.isEmpty()) {
    return;
  }
  log("%z4bind to network interface: %s", interfaceText.toUtf8().constData());
  NetworkAddress address(interfaceText.toStdString(), 0);
  address.resolve();
  socket->bind(address);
}

void *Client::getEventTarget() const
{
  return m_computer->getEventTarget();
}

bool Client::getClipboard(ClipboardID id, IClipboard *clipboard) const
{
  return m_computer->getClipboard(id, clipboard);
}

void Client::getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const
{
  m_computer->getShape(x, y, width, height);
}

void Client::getCursorPos(int32_t &x, int32_t &y) const
{
  m_computer->getCursorPos(x, y);
}

void Client::enter(int32_t x, int32_t y, uint32_t, KeyModifierMask mask, bool)
{
  m_active = true;
  if (m_relativeMoves && m_restorePositionSaved) {
    log("%z5using relative restore position: %d,%d", m_restoreX, m_restoreY);
    x = m_restoreX;
    y = m_restoreY;
  }
  m_computer->mouseMove(x, y);
  m_computer->enter(mask);
}

bool Client::leave()
{
  if (m_relativeMoves) {
    saveRestorePosition();
  }
  m_active = false;
  m_computer->leave();
  if (m_enableClipboard) {
    for (ClipboardID id = 0; id < kClipboardCount; ++id) {
      if (m_ownClipboard[id]) {
        sendClipboard(id);
      }
    }
  }
  return true;
}

void Client::setClipboard(ClipboardID id, const IClipboard *clipboard)
{
  m_computer->setClipboard(id, clipboard);
  m_ownClipboard[id] = false;
  m_sentClipboard[id] = false;
}

void Client::grabClipboard(ClipboardID id)
{
  m_computer->grabClipboard(id);
  m_ownClipboard[id] = false;
  m_sentClipboard[id] = false;
}

void Client::setClipboardDirty(ClipboardID, bool) {}

void Client::keyDown(KeyID key, KeyModifierMask mask, KeyButton button, const std::string &lang)
{
  m_computer->keyDown(key, mask, button, lang);
}

void Client::keyRepeat(KeyID key, KeyModifierMask mask, int32_t count, KeyButton button,
                       const std::string &lang)
{
  m_computer->keyRepeat(key, mask, count, button, lang);
}

void Client::keyUp(KeyID key, KeyModifierMask mask, KeyButton button)
{
  m_computer->keyUp(key, mask, button);
}

void Client::mouseDown(ButtonID button)
{
  m_computer->mouseDown(button);
}

void Client::mouseUp(ButtonID button)
{
  m_computer->mouseUp(button);
}

void Client::mouseMove(int32_t x, int32_t y)
{
  m_computer->mouseMove(x, y);
}

void Client::mouseRelativeMove(int32_t dx, int32_t dy)
{
  m_computer->mouseRelativeMove(dx, dy);
}

void Client::mouseWheel(int32_t xDelta, int32_t yDelta)
{
  m_computer->mouseWheel(xDelta, yDelta);
}

void Client::screensaver(bool activate)
{
  m_computer->screensaver(activate);
}

void Client::resetOptions()
{
  m_relativeMoves = false;
  m_restorePositionSaved = false;
  m_computer->resetOptions();
}

void Client::setOptions(const std::vector<uint32_t> &options)
{
  if (options.size() % 2 != 0) {
    log("%z1options are the incorrect size, can not process them");
    return;
  }

  for (size_t i = 0; i < options.size(); i += 2) {
    const uint32_t value = options[i + 1];
    switch (options[i]) {
    case kOptionRelativeMouseMoves:
      m_relativeMoves = value != 0;
      if (m_relativeMoves && m_ready && !m_restorePositionSaved) {
        saveRestorePosition();
      }
      break;
    case kOptionClipboardSharingSize:
      m_maximumClipboardSize = value;
      break;
    case kOptionClipboardSharing:
      m_enableClipboard = value != 0;
      if (!m_enableClipboard) {
        log("%z3clipboard sharing disabled by server");
      }
      break;
    default:
      break;
    }
  }

  if (m_enableClipboard && m_maximumClipboardSize == 0) {
    m_enableClipboard = false;
    log("%z3clipboard sharing is disabled because the server set the maximum clipboard size to 0");
  }

  m_computer->setOptions(options);
}

void Client::handshakeComplete()
{
  cleanupTimer();
  m_ready = true;
  m_computer->enable();
  if (m_relativeMoves && !m_restorePositionSaved) {
    saveRestorePosition();
  }
  sendEvent(EventTypes::ClientConnected);
}

void Client::saveRestorePosition()
{
  m_computer->getCursorPos(m_restoreX, m_restoreY);
  m_restorePositionSaved = true;
  log("%z5saved relative restore position: %d,%d", m_restoreX, m_restoreY);
}

void Client::sendClipboard(ClipboardID id)
{
  Clipboard clipboard;
  clipboard.open(m_timeClipboard[id]);
  clipboard.close();
  m_computer->getClipboard(id, &clipboard);

  if (m_timeClipboard[id] != 0 && clipboard.getTime() == m_timeClipboard[id]) {
    return;
  }

  const std::string data = clipboard.marshall();
  if (data.size() >= m_maximumClipboardSize * 1024) {
    log("%z2not sending clipboard data, exceeds limit: %zu KB", static_cast<size_t>(m_maximumClipboardSize));
    return;
  }

  m_timeClipboard[id] = clipboard.getTime();
  if (m_sentClipboard[id] && data == m_dataClipboard[id]) {
    return;
  }
  m_sentClipboard[id] = true;
  m_dataClipboard[id] = data;
  m_server->onClipboardChanged(id, &clipboard);
}

void Client::sendEvent(EventTypes type)
{
  m_events->addEvent(Event(type, getEventTarget()));
}

void Client::sendConnectionFailedEvent(const std::string &reason, ConnectionFailure failure)
{
  sendFailInfo(EventTypes::ClientConnectionFailed, reason, failure);
}

void Client::sendRefusedEvent(const std::string &reason, ConnectionFailure failure)
{
  sendFailInfo(EventTypes::ClientConnectionRefused, reason, failure);
}

void Client::sendFailInfo(brimlock::EventTypes type, const std::string &reason, ConnectionFailure failure)
{
  // The queue releases the record after dispatch, and also when the event is
  // still pending at shutdown, so it never outlives the queue.
  Event event(type, getEventTarget(), new FailInfo(reason, failure));
  event.setDataRelease(&Event::deleteObject<FailInfo>);
  m_events->addEvent(event);
}

void Client::setupConnecting()
{
  const bool tls = Settings::value(Settings::Security::TlsEnabled).toBool();
  void *target = m_stream->getEventTarget();
  m_events->addHandler(tls ? EventTypes::SocketSecureConnected : EventTypes::SocketConnected, target,
                       [this](const Event &) { handleConnected(); });
  m_events->addHandler(EventTypes::SocketConnectionFailed, target,
                       [this](const Event &event) { handleConnectionFailed(event); });
}

void Client::setupConnection()
{
  void *target = m_stream->getEventTarget();
  m_events->addHandler(EventTypes::SocketDisconnected, target,
                       [this](const Event &) { handleDisconnected(); });
  m_events->addHandler(EventTypes::StreamInputReady, target, [this](const Event &) { handleHello(); });
  m_events->addHandler(EventTypes::StreamOutputError, target, [this](const Event &) { handleOutputError(); });
  m_events->addHandler(EventTypes::StreamInputShutdown, target,
                       [this](const Event &) { handleDisconnected(); });
  m_events->addHandler(EventTypes::StreamOutputShutdown, target,
                       [this](const Event &) { handleDisconnected(); });
  m_events->addHandler(EventTypes::ClientDisconnectRequested, target,
                       [this](const Event &event) { handleDisconnectRequested(event); });
  m_events->addHandler(EventTypes::StreamInputFormatError, target,
                       [this](const Event &) { handleFormatError(); });
}

void Client::setupComputer(int minor)
{
  switch (minor) {
  case kMinorClipboardChunks:
    m_server = std::make_unique<ServerProxy>(this, m_stream.get(), m_events);
    break;
  case kMinorSecureInput:
    m_server = std::make_unique<ServerProxy1_7>(this, m_stream.get(), m_events);
    break;
  case kMinorLanguages:
    m_server = std::make_unique<ServerProxy1_8>(this, m_stream.get(), m_events);
    break;
  default:
    return;
  }
  m_ready = false;
  m_events->addHandler(EventTypes::ComputerShapeChanged, getEventTarget(),
                       [this](const Event &) { handleShapeChanged(); });
  m_events->addHandler(EventTypes::ClipboardGrabbed, getEventTarget(),
                       [this](const Event &event) { handleClipboardGrabbed(event); });
}

void Client::setupTimer(double seconds, void (Client::*expired)())
{
  m_timer = m_events->newOneShotTimer(seconds, nullptr);
  m_events->addHandler(EventTypes::Timer, m_timer, [this, expired](const Event &) { (this->*expired)(); });
}

void Client::cleanupTimer()
{
  if (m_timer != nullptr) {
    m_events->removeHandler(EventTypes::Timer, m_timer);
    m_events->deleteTimer(m_timer);
    m_timer = nullptr;
  }
  m_awaitingHandshake = false;
}

void Client::cleanupComputer()
{
  if (m_server == nullptr) {
    return;
  }
  if (m_ready) {
    m_computer->disable();
    m_ready = false;
  }
  m_events->removeHandler(EventTypes::ComputerShapeChanged, getEventTarget());
  m_events->removeHandler(EventTypes::ClipboardGrabbed, getEventTarget());
  m_server.reset();
}

void Client::cleanupConnecting()
{
  if (m_stream != nullptr) {
    void *target = m_stream->getEventTarget();
    m_events->removeHandler(EventTypes::SocketConnected, target);
    m_events->removeHandler(EventTypes::SocketSecureConnected, target);
    m_events->removeHandler(EventTypes::SocketConnectionFailed, target);
  }
}

void Client::cleanupConnection()
{
  if (m_stream == nullptr) {
    return;
  }
  void *target = m_stream->getEventTarget();
  m_events->removeHandler(EventTypes::StreamInputReady, target);
  m_events->removeHandler(EventTypes::StreamOutputError, target);
  m_events->removeHandler(EventTypes::StreamInputShutdown, target);
  m_events->removeHandler(EventTypes::StreamOutputShutdown, target);
  m_events->removeHandler(EventTypes::SocketDisconnected, target);
  m_events->removeHandler(EventTypes::ClientDisconnectRequested, target);
  m_events->removeHandler(EventTypes::StreamInputFormatError, target);
  deleteStream();
}

void Client::deleteStream()
{
  // Deleting the filter closes the connection; the events it and its socket
  // posted that still wait in the queue are discarded with them.
  m_stream.reset();
}

void Client::cleanup()
{
  m_connectOnResume = false;
  cleanupTimer();
  cleanupComputer();
  cleanupConnecting();
  cleanupConnection();
}

void Client::disconnect(const std::string &message)
{
  if (message.empty() && !m_ready) {
    closedBeforeHandshake();
    return;
  }
  const bool ready = m_ready;
  cleanup();
  if (message.empty()) {
    sendEvent(EventTypes::ClientDisconnected);
  } else {
    sendConnectionFailedEvent(message, ready ? ConnectionFailure::Other : ConnectionFailure::ProtocolError);
  }
}

void Client::closedBeforeHandshake()
{
  cleanup();
  log("%z2the server closed the connection before the handshake finished");
  sendConnectionFailedEvent(kClosedBeforeHandshake, ConnectionFailure::ClosedBeforeHandshake);
}

void Client::refuseConnection(ConnectionRefusal reason, const std::string &message)
{
  const QMetaEnum names = QMetaEnum::fromType<ConnectionRefusal>();
  ipcSendToClient(QStringLiteral("connectionRefused"),
                  QLatin1String(names.valueToKey(static_cast<int>(reason))));
  cleanup();
  ConnectionFailure failure = ConnectionFailure::ProtocolError;
  switch (reason) {
  case ConnectionRefusal::UnknownClient:
    failure = ConnectionFailure::NameRefused;
    break;
  case ConnectionRefusal::AlreadyConnected:
    failure = ConnectionFailure::AlreadyConnected;
    break;
  case ConnectionRefusal::IncompatibleVersion:
    failure = ConnectionFailure::IncompatibleVersion;
    break;
  case ConnectionRefusal::ProtocolError:
    // A server of this system answers a name it does not take as a computer name so; the
    // server gives no other reason, so the name's fault is named here.
    if (!isValidComputerName(m_name)) {
      log("%z1the server refused this computer's name \"%s\": a computer name has 1 to 255 letters "
          "(A to Z, a to z), digits, \"_\", \"-\" or \".\", and does not begin or end with \"_\", "
          "\"-\" or \".\"",
          brimlock::printablePeerText(m_name).c_str());
      failure = ConnectionFailure::NameRefused;
    }
    break;
  }
  if (!message.empty()) {
    sendRefusedEvent(message, failure);
  }
}

void Client::handleConnected()
{
  log("%z5connected, waiting for hello");
  cleanupConnecting();
  setupConnection();
  for (int id = 0; id < kClipboardCount; ++id) {
    m_ownClipboard[id] = false;
    m_sentClipboard[id] = false;
    m_timeClipboard[id] = 0;
  }
}

void Client::handleConnectionFailed(const Event &event)
{
  const auto *reason = static_cast<const std::string *>(event.getData());
  cleanupTimer();
  cleanupConnecting();
  deleteStream();
  log("%z5connection failed");
  sendConnectionFailedEvent(reason != nullptr ? *reason : std::string(), connectFailure(event));
}

void Client::handleConnectTimeout()
{
  cleanupTimer();
  cleanupComputer();
  cleanupConnecting();
  cleanupConnection();
  log("%z5connection timed out");
  sendConnectionFailedEvent("Timed out", ConnectionFailure::TimedOut);
}

void Client::handleHandshakeTimeout()
{
  cleanupTimer();
  cleanupComputer();
  cleanupConnection();
  log("%z2server did not finish the hand-shake within %.0f seconds", kHandshakeTimeout);
  sendConnectionFailedEvent("server did not finish the hand-shake", ConnectionFailure::TimedOut);
}

void Client::handleFormatError()
{
  // The stream cannot be framed any more (the filter logged why): nothing
  // after this can be trusted, and nothing more is read.
  cleanupTimer();
  cleanupComputer();
  cleanupConnection();
  log("%z1invalid packet from server");
  sendConnectionFailedEvent("invalid packet from server", ConnectionFailure::ProtocolError);
}

void Client::handleOutputError()
{
  if (!m_ready) {
    closedBeforeHandshake();
    return;
  }
  cleanupTimer();
  cleanupComputer();
  cleanupConnection();
  log("%z2error sending to server");
  sendEvent(EventTypes::ClientDisconnected);
}

void Client::handleDisconnected()
{
  if (!m_ready) {
    closedBeforeHandshake();
    return;
  }
  cleanupTimer();
  cleanupComputer();
  cleanupConnection();
  log("%z5disconnected");
  sendEvent(EventTypes::ClientDisconnected);
}

void Client::handleDisconnectRequested(const Event &event)
{
  const auto *request = dynamic_cast<const DisconnectRequest *>(event.getDataObject());
  if (request == nullptr) {
    cleanup();
    sendEvent(EventTypes::ClientDisconnected);
  } else if (request->m_kind == DisconnectRequest::Kind::Refusal) {
    refuseConnection(request->m_reason, request->m_message);
  } else {
    disconnect(request->m_message);
  }
}

void Client::handleShapeChanged()
{
  log("%z4resolution changed");
  m_server->onInfoChanged();
}

void Client::handleClipboardGrabbed(const Event &event)
{
  if (!m_enableClipboard || m_maximumClipboardSize == 0 || event.getData() == nullptr) {
    return;
  }
  // The record: clipboard id (u8), sequence number (u32 at byte 4).
  ClipboardID id = 0;
  std::memcpy(&id, event.getData(), sizeof(id));
  if (id >= kClipboardCount) {
    return;
  }

  m_server->onGrabClipboard(id);
  m_ownClipboard[id] = true;
  m_sentClipboard[id] = false;
  m_timeClipboard[id] = 0;
  if (!m_active) {
    sendClipboard(id);
  }
}

void Client::failHandshake(const std::string &reason, ConnectionFailure failure)
{
  sendConnectionFailedEvent(reason, failure);
  cleanupTimer();
  cleanupConnection();
}

void Client::handleHello()
{
  std::string word;
  uint16_t major = 0;
  uint16_t minor = 0;
  if (!ProtocolUtil::readf(m_stream.get(), kMsgHello, &word, &major, &minor)) {
    word.clear();
  }
  const auto majorVersion = static_cast<int16_t>(major);
  const auto minorVersion = static_cast<int16_t>(minor);

  if (!knownDialect(word)) {
    log("%z2hello back received with protocol: '%s'", brimlock::printablePeerText(word).c_str());
    failHandshake("got invalid hello message from server", ConnectionFailure::ProtocolError);
    return;
  }
  if (majorVersion != kProtocolMajorVersion) {
    log("%z2server protocol version not compatible: %d.%d", majorVersion, minorVersion);
    failHandshake(IncompatibleClientException(majorVersion, minorVersion).what(),
                  ConnectionFailure::IncompatibleVersion);
    return;
  }

  int agreed = minorVersion;
  if (agreed >= kProtocolMinorVersion) {
    agreed = kProtocolMinorVersion;
  } else {
    log("%z3downgrading client protocol version from %d.%d to %d.%d", kProtocolMajorVersion,
        kProtocolMinorVersion, kProtocolMajorVersion, agreed);
  }

  setupComputer(agreed);
  if (m_server == nullptr) {
    log("%z2server protocol version not supported: %d.%d", majorVersion, minorVersion);
    failHandshake(IncompatibleClientException(majorVersion, minorVersion).what(),
                  ConnectionFailure::IncompatibleVersion);
    return;
  }

  log("%z4saying hello back with version %s %d.%d", word.c_str(), kProtocolMajorVersion, agreed);
  ProtocolUtil::writef(m_stream.get(), kMsgHelloBack, &word, kProtocolMajorVersion, agreed, &m_name);

  // The rest of the hand-shake has a deadline of its own.
  cleanupTimer();
  setupTimer(kHandshakeTimeout, &Client::handleHandshakeTimeout);
  m_awaitingHandshake = true;
  if (m_stream->isReady()) {
    m_events->addEvent(Event(EventTypes::StreamInputReady, m_stream->getEventTarget()));
  }
}

void Client::handleSuspend()
{
  if (m_suspended) {
    return;
  }
  log("%z3suspend");
  m_suspended = true;
  const bool wasConnected = m_server != nullptr;
  const bool wasConnecting = m_stream != nullptr;
  cleanup();
  // Only a connection that existed is reported lost. Idle, the application
  // already waits with a restart of its own, and a report would add a second
  // one; an attempt under way is taken up again on resume instead.
  if (wasConnected) {
    sendEvent(EventTypes::ClientDisconnected);
  }
  m_connectOnResume = wasConnecting;
}

void Client::handleResume()
{
  if (!m_suspended) {
    return;
  }
  log("%z3resume");
  m_suspended = false;
  if (m_connectOnResume) {
    m_connectOnResume = false;
    connect(0);
  }
}
