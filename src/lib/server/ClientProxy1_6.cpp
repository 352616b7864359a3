#include "server/ClientProxy1_6.h"

#include "protocol/StreamChunker.h"
#include "runtime/IEventQueue.h"
#include "runtime/Log.h"
#include "server/IProtocolServer.h"

using brimlock::EventTypes;

ClientProxy1_6::ClientProxy1_6(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IProtocolServer *server, IEventQueue *events)
    : ClientProxy1_5(name, std::move(stream), server, events)
{
  getEvents()->addHandler(EventTypes::ClipboardSending, this, [this](const Event &event) {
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
  record.m_dirty = false;
  IClipboard::copy(&record.m_clipboard, clipboard);
  const std::string data = record.m_clipboard.marshall();
  brimlock::log("%z4sending clipboard %d to \"%s\"", id, getName().c_str());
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
    brimlock::log("%z4receiving clipboard %d size=%zu", id, m_assembly.m_expectedSize);
    return true;
  case ClipboardChunkAssemblyStatus::InProgress:
  case ClipboardChunkAssemblyStatus::OverLimit:
    return true;
  case ClipboardChunkAssemblyStatus::Finished: {
    brimlock::log("%z4received client \"%s\" clipboard %d seqnum=%d, size=%zu", getName().c_str(), id,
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
