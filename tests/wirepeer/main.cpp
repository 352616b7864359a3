// tolvane-wirepeer: a test program that speaks the sharing protocol's framing
// on loopback, driven line by line.
//
// Usage:
//   tolvane-wirepeer listen <port> [options]   accept connections on 127.0.0.1:<port>
//   tolvane-wirepeer connect <port> [options]  connect to 127.0.0.1:<port>
// Options:
//   --limit <bytes>    largest clipboard accepted from a peer (default 16777216)
//   --max-hex <bytes>  packet bytes printed in hex before "..." (default 4096)
//
// Every connection is a peer with a number, counted from 1 in the order the
// connections come up. Standard output, one line each, flushed at once:
//   listening <port>                       the listener is bound
//   connected <peer>                       a connection is up
//   failed <reason>                        connecting failed (the program ends)
//   packet <peer> <length> <hex>           a delivered packet that is not "DCLP"
//   chunk <peer> <id> <seq> <status>       a "DCLP" message was assembled:
//                                          Started, InProgress, Finished, OverLimit, Failed
//   clipboard <peer> <id> <seq> <size> <digest>
//                                          a clipboard arrived whole: its text's
//                                          size and FNV-1a digest
//   sent clipboard <peer> <size> <digest>  the chunks of a clipboard were queued
//   event <peer> <name>                    a stream event: StreamInputShutdown,
//                                          StreamInputFormatError, StreamOutputError,
//                                          StreamOutputShutdown, SocketDisconnected
//   dropped <peer>                         the peer was closed (after input shutdown,
//                                          a format error, an error or "close")
//   error <text>                           a command or a message failed
//
// Commands on standard input, one per line (words separated by blanks):
//   send <peer> <format> <args...>         writes one message with the format
//                                          language; <format> is a catalogue name
//                                          (kMsgDMouseMove) or a format ("DMMV%2i%2i").
//                                          Arguments, one word per directive: numbers
//                                          (decimal, 0x hex, negative) for %1i %2i %4i;
//                                          comma lists or "-" for %1I %2I %4I; text,
//                                          "hex:<digits>" or "fill:<n>" for %s %7s %S
//   raw <peer> <hex>                       writes bytes to the socket, past the framing
//   clipboard <peer> <id> <seq> <size>     sends a clipboard whose text has <size>
//                                          bytes, in chunks
//   close <peer>                           closes and drops the peer
//   quit                                   ends the program (so does end of input)

#include "WirePeer.h"

#include "net/SocketMultiplexer.h"
#include "runtime/Arch.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Lines read from standard input on a thread of their own, handed to the
// event loop as input-ready events of this object. The reading thread is never
// joined (it may wait for a line until the process ends), so what it uses is
// shared with it and outlives this object; once stopped, it posts nothing more
// to the event queue, which may then go.
class CommandInput
{
public:
  explicit CommandInput(IEventQueue *events) : m_state(std::make_shared<State>(events)) {}
  CommandInput(const CommandInput &) = delete;
  CommandInput &operator=(const CommandInput &) = delete;
  ~CommandInput() { stop(); }

  void start()
  {
    std::thread([state = m_state, target = this] {
      for (std::string line; std::getline(std::cin, line);) {
        state->add(line, target);
      }
      state->add("quit", target);
    }).detach();
  }

  // No event is posted after this returns.
  void stop()
  {
    std::lock_guard lock(m_state->mutex);
    m_state->events = nullptr;
  }

  bool next(std::string &line)
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->lines.empty()) {
      return false;
    }
    line = m_state->lines.front();
    m_state->lines.pop_front();
    return true;
  }

private:
  struct State
  {
    explicit State(IEventQueue *events) : events(events) {}

    // Posted under the lock, so that stop() waits for a post under way.
    void add(const std::string &line, void *target)
    {
      std::lock_guard lock(mutex);
      if (events == nullptr) {
        return;
      }
      lines.push_back(line);
      events->addEvent(Event(brimlock::EventTypes::StreamInputReady, target));
    }

    std::mutex mutex;
    IEventQueue *events;
    std::deque<std::string> lines;
  };

  std::shared_ptr<State> m_state;
};

int usage()
{
  std::fprintf(stderr,
               "usage: tolvane-wirepeer listen|connect <port> [--limit <bytes>] [--max-hex <bytes>]\n");
  return 2;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 3) {
    return usage();
  }
  const std::string mode = argv[1];
  const int port = std::atoi(argv[2]);
  std::size_t limit = 16 * 1024 * 1024;
  std::size_t maxHex = 4096;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--limit") == 0) {
      limit = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--max-hex") == 0) {
      maxHex = std::strtoull(argv[i + 1], nullptr, 10);
    } else {
      return usage();
    }
  }
  if ((mode != "listen" && mode != "connect") || port <= 0 || port > 65535) {
    return usage();
  }
  std::signal(SIGPIPE, SIG_IGN);

  Arch arch;
  arch.init();
  Log log(true);
  log.setFilter(LogLevel::Level::Warning); // standard output belongs to the protocol lines
  int exitCode = 0;
  {
    EventQueue events;
    SocketMultiplexer multiplexer;
    WirePeer peer(&events, &multiplexer, limit, maxHex);
    CommandInput input(&events);
    events.addHandler(brimlock::EventTypes::StreamInputReady, &input, [&](const Event &) {
      for (std::string line; input.next(line);) {
        peer.command(line);
      }
    });
    try {
      if (mode == "listen") {
        peer.listen(port);
      } else {
        peer.connect(port);
      }
    } catch (const std::exception &e) {
      std::printf("failed %s\n", e.what());
      std::fflush(stdout);
      return 1;
    }
    input.start();
    exitCode = events.loop();
    events.removeHandlers(&input);
  }
  std::fflush(stdout);
  // The input thread may still wait for a line; end without waiting for it.
  std::_Exit(exitCode);
}
