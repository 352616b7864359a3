// Fuzzes the server's end of a new connection: the input arrives in pieces on
// a packet filter, is read first as the hello reply by the handshake, then by
// the client proxy of whatever version the reply names, through its
// handshake and message phases; the server then drives the proxy once.
// Timers never fire here: the clock is not part of the input.

#include "protocol/Clipboard.h"
#include "protocol/PacketStreamFilter.h"
#include "runtime/Arch.h"
#include "server/ClientProxy.h"
#include "server/ClientProxyUnknown.h"
#include "server/IProtocolServer.h"

#include "FuzzSupport.h"

#include "support/MemoryStream.h"

#include <memory>
#include <string>

namespace {

class FuzzServer : public IProtocolServer
{
public:
  std::string protocolString() const override { return "Quillet"; }
  std::size_t getMaximumClipboardSizeBytes() const override { return 64 * 1024; }
  std::vector<std::string> getKeyboardLayoutList() const override { return {"en", "de"}; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  new Arch(); // the process's platform object, kept for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  std::size_t piece = 0;
  std::string input;
  if (!fuzz::splitInput(data, size, piece, input)) {
    return 0;
  }

  fuzz::InertTimerQueue events;
  FuzzServer server;
  auto *socket = new MemoryStream(&events);
  auto unknown = std::make_unique<ClientProxyUnknown>(
      std::make_unique<PacketStreamFilter>(&events, socket, true), 30.0, &server, &events, 10.0);
  std::unique_ptr<ClientProxy> proxy;
  bool failed = false;
  events.addHandler(brimlock::EventTypes::ClientProxyUnknownFailure, unknown.get(),
                    [&](const Event &) { failed = true; });
  events.addHandler(brimlock::EventTypes::ClientProxyUnknownSuccess, unknown.get(),
                    [&](const Event &) { proxy = unknown->orphanClientProxy(); });

  for (std::size_t offset = 0; offset < input.size() && !failed; offset += piece) {
    socket->deliver(input.substr(offset, piece));
    events.dispatchAll();
  }
  if (proxy) {
    Clipboard clipboard;
    proxy->getClipboard(0, &clipboard);
    proxy->keyDown(0x61, 0, 0x26, "en");
    proxy->mouseWheel(120, 120);
    proxy->setOptions({0x48415254, 1000});
    proxy->setClipboard(1, &clipboard);
    events.dispatchAll();
  }
  if (!failed) {
    socket->endInput();
    events.dispatchAll();
  }
  events.removeHandlers(unknown.get());
  proxy.reset();
  unknown.reset();
  events.dispatchAll();
  return 0;
}
