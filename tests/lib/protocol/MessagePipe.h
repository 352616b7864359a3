#pragma once

// Two packet filters over in-memory streams: what is written to `out` reaches
// `in` as packets when transfer() is called.

#include "protocol/PacketStreamFilter.h"

#include "support/ManualEventQueue.h"
#include "support/MemoryStream.h"

#include <string>

class MessagePipe
{
public:
  // Moves everything written so far across and dispatches the stream events.
  void transfer()
  {
    const std::string bytes = m_outSocket->written();
    m_outSocket->clearWritten();
    m_inSocket->deliver(bytes);
    m_events.dispatchAll();
  }
  // Gives raw bytes (length prefixes included) to the receiving side.
  void receiveRaw(const std::string &bytes)
  {
    m_inSocket->deliver(bytes);
    m_events.dispatchAll();
  }
  // What was written since the last transfer, as it goes on the wire.
  const std::string &wireBytes() const { return m_outSocket->written(); }

  ManualEventQueue m_events;
  MemoryStream *m_outSocket = new MemoryStream(&m_events);
  MemoryStream *m_inSocket = new MemoryStream(&m_events);
  PacketStreamFilter m_out{&m_events, m_outSocket, true};
  PacketStreamFilter m_in{&m_events, m_inSocket, true};
};
