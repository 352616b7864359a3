#include "server/ClientProxy1_6.h"

#include "protocol/ProtocolLog.h"
#include "protocol/StreamChunker.h"
#include "runtime/IEventQueue.h"
#include "server/IProtocolServer.h"

#include <algorithm>

using brimlock::EventTypes;

ClientProxy1_6::ClientProxy1_6(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IProtocolServer *server, IEventQueue *events)
    : ClientProxy1_5(name, std::move(stream), server, events)
{
  getEvents()->addHandler(EventTypes::ClipboardSending, this, [this](const Event &event) {
    const auto *chunk = static_cast<const ClipboardChunk *>(event.getDataObject());
    m_unsentClipboardBytes -= std::min(m_unsentClipboardBytes, chunk->payload().size());
    if (!isDisconnected()) {
      ClipboardChunk::send(getStream(), event.getDataObject());
    }
  });
}

ClientProxy1_6::~ClientProxy1_6()
{
  getEvents()->removeHandler(EventTypes::ClipboardSending, this);
}

void ClientProxy1_6::setClipboard(ClipboardID id, const IClipboard *clipboard)
{
  ClipboardRecord &record = clipboardRecord(id);
  if (!record.m_dirty) {
    return;
  }
  // A client that does not take what it is sent would make the server keep
  // clipboard after clipboard for it: while too much waits, the clipboard
  // stays marked for sending and goes with a later entry.
  const std::size_t waiting = m_unsentClipboardBytes + getStream()->getOutputSize();
  if (waiting > kMaxQueuedOutput) {
    PROTOCOL_LOG("%z2client \"%s\" has not taken what was sent (%zu bytes waiting), clipboard %d not sent",
                 getName().c_str(), waiting, id);
    return;
  }
  record.m_dirty = false;
  IClipboard::copy(&record.m_clipboard, clipboard);
  const std::string data = record.m_clipboard.marshall();
  m_unsentClipboardBytes += data.size();
  PROTOCOL_LOG("%z4sending clipboard %d to \"%s\"", id, getName().c_str());
  StreamChunker::sendClipboard(data.data(), data.size(), id, 0, getEvents(), this);
}

bool ClientProxy1_6::recvClipboard()
{
  ClipboardID id = 0;
  uint32_t sequenceNumber = 0;
  const ClipboardChunkAssemblyStatus status = ClipboardChunk::assemble(
      getStream(), m_dataCached, id, sequenceNumber, m_assembly, getServer()->getMaximumClipboardSizeBytes());
  switch (status) {
  case ClipboardChunkAssemblyStatus::Started:
    PROTOCOL_LOG("%z4receiving clipboard %d size=%zu", id, m_assembly.m_expectedSize);
    return true;
  case ClipboardChunkAssemblyStatus::InProgress:
  case ClipboardChunkAssemblyStatus::OverLimit:
    return true;
  case ClipboardChunkAssemblyStatus::Finished: {
    PROTOCOL_LOG("%z4received client \"%s\" clipboard %d seqnum=%d, size=%zu", getName().c_str(), id,
                 sequenceNumber, m_dataCached.size());
    ClipboardRecord &record = clipboardRecord(id);
    record.m_clipboard.unmarshall(m_dataCached, 0);
    record.m_sequenceNumber = sequenceNumber;
    m_dataCached.clear();
    postClipboardEvent(EventTypes::ClipboardChanged, id, sequenceNumber);
    return true;
  }
  case ClipboardChunkAssemblyStatus::Failed:
    break;
  }
  return false;
}
