#include "server/ClientProxyUnknown.h"

#include "net/IStream.h"
#include "net/IpcSend.h"
#include "protocol/PeerText.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/Arch.h"
#include "runtime/BrimlockException.h"
#include "runtime/IEventQueue.h"
#include "runtime/Log.h"
#include "server/ClientProxy1_0.h"
#include "server/ClientProxy1_1.h"
#include "server/ClientProxy1_2.h"
#include "server/ClientProxy1_3.h"
#include "server/ClientProxy1_4.h"
#include "server/ClientProxy1_5.h"
#include "server/ClientProxy1_6.h"
#include "server/ClientProxy1_7.h"
#include "server/ClientProxy1_8.h"
#include "server/IProtocolServer.h"
#include "settings/Settings.h"

using brimlock::EventTypes;

namespace {

// A reply that cannot be read, or names the client with something that is
// not a computer name.
class BadHelloReply
{
};

// The client's name must be one the settings store would keep unchanged as a
// computer name: that rules out control bytes, blanks and anything else that
// could break a log or IPC line.
bool isValidComputerName(const std::string &name)
{
  const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  return !name.empty() && text.toUtf8() == QByteArray(name.data(), static_cast<qsizetype>(name.size())) &&
         Settings::cleanComputerName(text) == text;
}

} // namespace

ClientProxyUnknown::ClientProxyUnknown(std::unique_ptr<brimlock::IStream> stream, double timeout,
                                       IProtocolServer *server, IEventQueue *events, double replyTimeout)
    : m_stream(std::move(stream)), m_progress(Arch::time()), m_server(server), m_events(events)
{
  m_events->addHandler(EventTypes::Timer, this, [this](const Event &) { handleTimeout(); });
  m_timer = m_events->newOneShotTimer(timeout, this);
  m_replyTimer = m_events->newOneShotTimer(replyTimeout, nullptr);
  m_events->addHandler(EventTypes::Timer, m_replyTimer, [this](const Event &) { handleTimeout(); });
  addStreamHandlers();
  try {
    sendHello();
  } catch (...) {
    removeHandlers();
    removeTimer();
    throw;
  }
}

ClientProxyUnknown::~ClientProxyUnknown()
{
  removeHandlers();
  removeTimer();
  m_events->removeHandlers(this);
}

std::unique_ptr<ClientProxy> ClientProxyUnknown::orphanClientProxy()
{
  if (!m_ready) {
    return nullptr;
  }
  removeHandlers();
  return std::move(m_proxy);
}

void ClientProxyUnknown::sendHello()
{
  const std::string format = m_server->protocolString() + kMsgHelloArgs;
  ProtocolUtil::writef(m_stream.get(), format.c_str(), kProtocolMajorVersion, kProtocolMinorVersion);
}

void ClientProxyUnknown::addStreamHandlers()
{
  void *target = m_stream->getEventTarget();
  m_events->addHandler(EventTypes::StreamInputReady, target, [this](const Event &) { handleData(); });
  m_events->addHandler(EventTypes::StreamOutputError, target, [this](const Event &) { handleWriteError(); });
  m_events->addHandler(EventTypes::StreamOutputShutdown, target,
                       [this](const Event &) { handleWriteError(); });
  m_events->addHandler(EventTypes::StreamInputShutdown, target,
                       [this](const Event &) { handleDisconnect(); });
  m_events->addHandler(EventTypes::StreamInputFormatError, target,
                       [this](const Event &) { handleDisconnect(); });
}

void ClientProxyUnknown::removeStreamHandlers()
{
  if (!m_stream) {
    return;
  }
  void *target = m_stream->getEventTarget();
  m_events->removeHandler(EventTypes::StreamInputReady, target);
  m_events->removeHandler(EventTypes::StreamOutputError, target);
  m_events->removeHandler(EventTypes::StreamOutputShutdown, target);
  m_events->removeHandler(EventTypes::StreamInputShutdown, target);
  m_events->removeHandler(EventTypes::StreamInputFormatError, target);
}

void ClientProxyUnknown::removeHandlers()
{
  removeStreamHandlers();
  m_events->removeHandler(EventTypes::Timer, this);
  if (m_proxy) {
    m_events->removeHandler(EventTypes::ClientProxyReady, m_proxy->getEventTarget());
    m_events->removeHandler(EventTypes::ClientProxyDisconnected, m_proxy->getEventTarget());
  }
}

void ClientProxyUnknown::removeTimer()
{
  if (m_timer != nullptr) {
    m_events->deleteTimer(m_timer);
    m_timer = nullptr;
  }
  removeReplyTimer();
}

void ClientProxyUnknown::removeReplyTimer()
{
  if (m_replyTimer != nullptr) {
    m_events->removeHandler(EventTypes::Timer, m_replyTimer);
    m_events->deleteTimer(m_replyTimer);
    m_replyTimer = nullptr;
  }
}

void ClientProxyUnknown::refuse(const char *message)
{
  // Make sure the client can learn why it was refused: the answer leaves
  // before the connection is closed (the flush is bounded by the socket).
  removeStreamHandlers();
  ProtocolUtil::writef(m_stream.get(), message, kProtocolMajorVersion, kProtocolMinorVersion);
  m_stream->flush();
  m_stream->shutdownOutput();
}

void ClientProxyUnknown::handleData()
{
  brimlock::log("%z5parsing hello reply");
  m_progress = Arch::time();
  removeReplyTimer();
  std::string name = "<unknown>";
  try {
    if (m_stream->getSize() > kMaxHelloLength) {
      brimlock::log("%z5hello reply too long");
      throw BadHelloReply();
    }
    std::string word;
    uint16_t major = 0;
    uint16_t minor = 0;
    std::string replyName;
    if (!ProtocolUtil::readf(m_stream.get(), kMsgHelloBack, &word, &major, &minor, &replyName)) {
      throw BadHelloReply();
    }
    name = replyName;
    const int clientMajor = static_cast<int16_t>(major);
    const int clientMinor = static_cast<int16_t>(minor);
    if (clientMajor != kProtocolMajorVersion || clientMinor < 0 || clientMinor > kProtocolMinorVersion) {
      throw IncompatibleClientException(clientMajor, clientMinor);
    }
    if (!isValidComputerName(name)) {
      brimlock::log("%z2client name \"%s\" is not a valid computer name",
                    brimlock::printablePeerText(name).c_str());
      // The GUI may have trusted this client's certificate for this very connection. The name
      // stays out of the report: it may hold anything, line breaks too.
      ipcSendToClient(QStringLiteral("invalidClientName"), QString());
      throw BadHelloReply();
    }
    initProxy(name, clientMajor, clientMinor);
  } catch (const IncompatibleClientException &e) {
    brimlock::log("%z2client \"%s\" has incompatible version %d.%d)",
                  brimlock::printablePeerText(name).c_str(), e.getMajor(), e.getMinor());
    refuse(kMsgEIncompatible);
    fail();
  } catch (const BadHelloReply &) {
    brimlock::log("%z2protocol error from client \"%s\"", brimlock::printablePeerText(name).c_str());
    refuse(kMsgEBad);
    fail();
  } catch (const BadClientException &) {
    brimlock::log("%z2protocol error from client \"%s\"", brimlock::printablePeerText(name).c_str());
    refuse(kMsgEBad);
    fail();
  } catch (const BaseException &e) {
    brimlock::log("%z2error communicating with client \"%s\": %s", brimlock::printablePeerText(name).c_str(),
                  e.what());
    fail();
  }
}

void ClientProxyUnknown::initProxy(const std::string &name, int major, int minor)
{
  removeStreamHandlers();
  std::unique_ptr<brimlock::IStream> stream = std::move(m_stream);
  switch (minor) {
  case 0:
    m_proxy = std::make_unique<ClientProxy1_0>(name, std::move(stream), m_events);
    break;
  case 1:
    m_proxy = std::make_unique<ClientProxy1_1>(name, std::move(stream), m_events);
    break;
  case 2:
    m_proxy = std::make_unique<ClientProxy1_2>(name, std::move(stream), m_events);
    break;
  case 3:
    m_proxy = std::make_unique<ClientProxy1_3>(name, std::move(stream), m_events);
    break;
  case 4:
    m_proxy = std::make_unique<ClientProxy1_4>(name, std::move(stream), m_server, m_events);
    break;
  case 5:
    m_proxy = std::make_unique<ClientProxy1_5>(name, std::move(stream), m_server, m_events);
    break;
  case 6:
    m_proxy = std::make_unique<ClientProxy1_6>(name, std::move(stream), m_server, m_events);
    break;
  case 7:
    m_proxy = std::make_unique<ClientProxy1_7>(name, std::move(stream), m_server, m_events);
    break;
  default:
    m_proxy = std::make_unique<ClientProxy1_8>(name, std::move(stream), m_server, m_events);
    break;
  }
  brimlock::log("%z5created proxy for client \"%s\" version %d.%d", name.c_str(), major, minor);
  void *target = m_proxy->getEventTarget();
  m_events->addHandler(EventTypes::ClientProxyReady, target, [this](const Event &) { handleReady(); });
  m_events->addHandler(EventTypes::ClientProxyDisconnected, target,
                       [this](const Event &) { handleProxyDisconnected(); });
  // A client may send its screen information right behind the reply; what
  // arrived with the reply has been announced already, so tell the proxy.
  brimlock::IStream *proxyStream = m_proxy->getStream();
  if (proxyStream->isReady()) {
    m_events->addEvent(Event(EventTypes::StreamInputReady, proxyStream->getEventTarget()));
  }
}

void ClientProxyUnknown::handleWriteError()
{
  brimlock::log("%z3error communicating with new client");
  fail();
}

void ClientProxyUnknown::handleDisconnect()
{
  brimlock::log("%z3new client disconnected");
  fail();
}

void ClientProxyUnknown::handleTimeout()
{
  brimlock::log("%z3new client is unresponsive");
  fail();
}

void ClientProxyUnknown::handleReady()
{
  m_ready = true;
  removeTimer();
  m_events->removeHandler(EventTypes::Timer, this);
  m_events->addEvent(Event(EventTypes::ClientProxyUnknownSuccess, this));
}

void ClientProxyUnknown::handleProxyDisconnected()
{
  brimlock::log("%z3new client disconnected");
  fail();
}

void ClientProxyUnknown::fail()
{
  removeHandlers();
  // Deleting the proxy closes the connection; a stream not yet handed to a
  // proxy goes when the listener deletes this object (its handler may be
  // running inside the stream now).
  m_proxy.reset();
  m_ready = false;
  removeTimer();
  m_events->addEvent(Event(EventTypes::ClientProxyUnknownFailure, this));
}
