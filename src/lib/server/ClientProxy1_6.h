#pragma once
// Protocol 1.6: clipboard content travels in both directions, in chunks
// ("DCLP"). Content for the client is cut into ClipboardSending events
// addressed to the proxy, whose handler writes them in order; content from the
// client is assembled within the server's clipboard limit and announced with
// ClipboardChanged (data ClipboardEventInfo), a clipboard over the limit is
// ignored without ending the connection. No clipboard is sent while more than
// kMaxQueuedOutput bytes wait for the client; it goes with a later entry.
#include "protocol/ClipboardChunk.h"
#include "server/ClientProxy1_5.h"

class ClientProxy1_6 : public ClientProxy1_5
{
public:
  ClientProxy1_6(const std::string &name, std::unique_ptr<brimlock::IStream> stream, IProtocolServer *server,
                 IEventQueue *events);
  ~ClientProxy1_6() override;

  void setClipboard(ClipboardID id, const IClipboard *clipboard) override;

protected:
  bool recvClipboard() override;

private:
  std::string m_dataCached;
  ClipboardChunkAssemblyState m_assembly;
  // Clipboard bytes posted for sending and not yet written to the stream.
  std::size_t m_unsentClipboardBytes = 0;
};
