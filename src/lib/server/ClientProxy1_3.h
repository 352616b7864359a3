#pragma once
// Protocol 1.3: two-axis wheel, and keep-alive ("CALV") in both directions:
// once the handshake is done the proxy writes "CALV" every keep-alive period
// (3 s by default) and drops a client that sends nothing for three periods.
// The option "HART" sets the period, 0 turns both off.
#include "server/ClientProxy1_2.h"

class ClientProxy1_3 : public ClientProxy1_2
{
public:
  ClientProxy1_3(const std::string &name, std::unique_ptr<brimlock::IStream> stream, IEventQueue *events);
  ~ClientProxy1_3() override;

  void mouseWheel(int32_t xDelta, int32_t yDelta) override;

protected:
  bool parseMessage(const uint8_t *code) override;
  void setHeartbeatRate(double rate, double alarm) override;
  void resetHeartbeatRate() override;
  void startHeartbeat() override;
  void stopHeartbeat() override;

private:
  void stopKeepAlive();
  // Sends a keep-alive, or drops a client that has stopped reading.
  void keepAlive();

  double m_keepAliveRate = 0.0;
  EventQueueTimer *m_keepAliveTimer = nullptr;
  // What waited for the client at the last keep-alive.
  std::uint32_t m_queuedAtKeepAlive = 0;
};
