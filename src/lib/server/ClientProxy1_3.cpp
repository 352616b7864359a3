#include "server/ClientProxy1_3.h"

#include "protocol/ProtocolLog.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/IEventQueue.h"

#include <cstring>

namespace {

const double kKeepAliveRate = 3.0;
const double kKeepAlivesUntilDead = 3.0;

} // namespace

ClientProxy1_3::ClientProxy1_3(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IEventQueue *events)
    : ClientProxy1_2(name, std::move(stream), events)
{
  ClientProxy1_3::setHeartbeatRate(kKeepAliveRate, kKeepAliveRate * kKeepAlivesUntilDead);
}

ClientProxy1_3::~ClientProxy1_3()
{
  stopKeepAlive();
}

void ClientProxy1_3::mouseWheel(int32_t xDelta, int32_t yDelta)
{
  PROTOCOL_LOG("%z5send mouse wheel to \"%s\" %+d,%+d", getName().c_str(), xDelta, yDelta);
  ProtocolUtil::writef(getStream(), kMsgDMouseWheel, xDelta, yDelta);
}

bool ClientProxy1_3::parseMessage(const uint8_t *code)
{
  if (std::memcmp(code, kMsgCKeepAlive, 4) == 0) {
    startDeadClientTimer();
    return true;
  }
  return ClientProxy1_2::parseMessage(code);
}

void ClientProxy1_3::setHeartbeatRate(double rate, double)
{
  m_keepAliveRate = rate;
  ClientProxy1_2::setHeartbeatRate(rate, rate * kKeepAlivesUntilDead);
}

void ClientProxy1_3::resetHeartbeatRate()
{
  setHeartbeatRate(kKeepAliveRate, kKeepAliveRate * kKeepAlivesUntilDead);
}

void ClientProxy1_3::startHeartbeat()
{
  stopKeepAlive();
  if (m_keepAliveRate > 0.0 && !isDisconnected()) {
    m_keepAliveTimer = getEvents()->newTimer(m_keepAliveRate, nullptr);
    getEvents()->addHandler(brimlock::EventTypes::Timer, m_keepAliveTimer,
                            [this](const Event &) { keepAlive(); });
  }
  ClientProxy1_2::startHeartbeat();
}

void ClientProxy1_3::stopHeartbeat()
{
  stopKeepAlive();
  ClientProxy1_2::stopHeartbeat();
}

void ClientProxy1_3::keepAlive()
{
  // A client that keeps its link alive but stops reading would make the
  // server queue without end: once what waits for it has stayed over the
  // limit without shrinking from one keep-alive to the next, it is dropped.
  const std::uint32_t queued = getStream()->getOutputSize();
  const std::uint32_t before = m_queuedAtKeepAlive;
  m_queuedAtKeepAlive = queued;
  if (queued > kMaxQueuedOutput && before > kMaxQueuedOutput && queued >= before) {
    PROTOCOL_LOG("%z1client \"%s\" is not taking what is sent, %u bytes queued: disconnecting",
                 getName().c_str(), queued);
    disconnect();
    return;
  }
  ProtocolUtil::writef(getStream(), kMsgCKeepAlive);
}

void ClientProxy1_3::stopKeepAlive()
{
  if (m_keepAliveTimer != nullptr) {
    getEvents()->removeHandler(brimlock::EventTypes::Timer, m_keepAliveTimer);
    getEvents()->deleteTimer(m_keepAliveTimer);
    m_keepAliveTimer = nullptr;
  }
}
