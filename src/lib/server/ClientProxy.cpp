#include "server/ClientProxy.h"

#include "net/IStream.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/Log.h"

ClientProxy::ClientProxy(const std::string &name, std::unique_ptr<brimlock::IStream> stream)
    : BaseClientProxy(name), m_stream(std::move(stream))
{
}

ClientProxy::~ClientProxy() = default;

void ClientProxy::close(const char *message)
{
  brimlock::log("%z5send close \"%s\" to \"%s\"", message, getName().c_str());
  ProtocolUtil::writef(m_stream.get(), message);
  m_stream->flush();
}

void *ClientProxy::getEventTarget() const
{
  return const_cast<ClientProxy *>(this);
}

brimlock::IStream *ClientProxy::getStream() const
{
  return m_stream.get();
}
