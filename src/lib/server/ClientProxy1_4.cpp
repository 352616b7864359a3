#include "server/ClientProxy1_4.h"

ClientProxy1_4::ClientProxy1_4(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IProtocolServer *server, IEventQueue *events)
    : ClientProxy1_3(name, std::move(stream), events), m_server(server)
{
}
