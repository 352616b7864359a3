// Fuzzes the client's end of a connection after the hand-shake: a 1.8 server
// greets it and ends its hand-shake, then the input arrives in pieces on the
// client's socket as whatever the server sends next. The client drives its
// local computer (a recording back end), answers, assembles clipboards and
// may end the connection; at the end the server's side closes. Timers never
// fire here: the clock is not part of the input.

#include "client/Client.h"
#include "computer/Computer.h"
#include "net/IDataSocket.h"
#include "net/ISocketFactory.h"
#include "net/NetworkAddress.h"
#include "runtime/Arch.h"
#include "settings/Settings.h"

#include "support/MemoryStream.h"
#include "support/RecordingInjectionComputer.h"

#include "FuzzSupport.h"

#include <memory>
#include <string>

namespace {

// A connection held in memory: connecting succeeds at once.
class MemorySocket : public IDataSocket
{
public:
  explicit MemorySocket(IEventQueue *events) : m_events(events), m_stream(events) {}

  MemoryStream &stream() { return m_stream; }

  void bind(const NetworkAddress &) override {}
  void connect(const NetworkAddress &) override
  {
    m_events->addEvent(Event(brimlock::EventTypes::SocketConnected, getEventTarget()));
  }
  bool isFatal() const override { return false; }
  std::string getPeerHost() const override { return {}; }
  void close() override { m_stream.close(); }
  void *getEventTarget() const override { return m_stream.getEventTarget(); }
  std::uint32_t read(void *buffer, std::uint32_t n) override { return m_stream.read(buffer, n); }
  void write(const void *buffer, std::uint32_t n) override { m_stream.write(buffer, n); }
  void flush() override {}
  void shutdownInput() override {}
  void shutdownOutput() override {}
  bool isReady() const override { return m_stream.isReady(); }
  std::uint32_t getSize() const override { return m_stream.getSize(); }

private:
  IEventQueue *m_events;
  MemoryStream m_stream;
};

// Makes the one socket of the run and keeps a way to feed it.
class MemorySocketFactory : public ISocketFactory
{
public:
  explicit MemorySocketFactory(IEventQueue *events, MemorySocket *&made) : m_events(events), m_made(made) {}

  std::unique_ptr<IDataSocket> create(IArchNetwork::AddressFamily, SecurityLevel) const override
  {
    auto socket = std::make_unique<MemorySocket>(m_events);
    m_made = socket.get();
    return socket;
  }
  std::unique_ptr<IListenSocket> createListen(IArchNetwork::AddressFamily, SecurityLevel) const override
  {
    return nullptr;
  }

private:
  IEventQueue *m_events;
  MemorySocket *&m_made;
};

std::string packet(const std::string &body)
{
  const auto n = static_cast<std::uint32_t>(body.size());
  return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)} +
         body;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  static Arch arch;
  fuzz::useOwnSettings(argc, argv, "fuzz_client_traffic");
  Settings::setValue(Settings::Security::TlsEnabled, false);
  // A small clipboard limit, so that the input can reach it.
  Settings::setValue(Settings::Server::ClipboardSize, 1);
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
  brimlock::Computer computer(std::make_unique<RecordingInjectionComputer>(&events), &events);
  MemorySocket *socket = nullptr;
  bool ended = false;
  for (brimlock::EventTypes type :
       {brimlock::EventTypes::ClientDisconnected, brimlock::EventTypes::ClientConnectionFailed,
        brimlock::EventTypes::ClientConnectionRefused}) {
    events.addHandler(type, computer.getEventTarget(), [&ended](const Event &) { ended = true; });
  }
  {
    Client client(&events, "laptop", NetworkAddress("127.0.0.1", 24800),
                  std::make_unique<MemorySocketFactory>(&events, socket), &computer);
    client.connect(0);
    events.dispatchAll();
    if (socket == nullptr) {
      return 0;
    }
    // A 1.8 server's greeting and hand-shake.
    socket->stream().deliver(packet(std::string("Quillet") + std::string{0, 1, 0, 8}) + packet("CROP") +
                             packet(std::string("DSOP") + std::string(4, '\0')));
    events.dispatchAll();

    for (std::size_t offset = 0; offset < input.size() && !ended; offset += piece) {
      socket->stream().deliver(input.substr(offset, piece));
      events.dispatchAll();
    }
    if (!ended) {
      socket->stream().endInput();
      events.dispatchAll();
    }
  }
  events.dispatchAll();
  events.removeHandlers(computer.getEventTarget());
  return 0;
}
