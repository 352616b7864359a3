#include "WirePeer.h"

#include "MessageArguments.h"

#include "net/NetworkAddress.h"
#include "net/TCPListenSocket.h"
#include "net/TCPSocket.h"
#include "protocol/Clipboard.h"
#include "protocol/PacketStreamFilter.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/StreamChunker.h"
#include "runtime/BaseException.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"

#include <cstdio>
#include <cstring>
#include <sstream>

using brimlock::EventTypes;

namespace {

const char *const kLoopback = "127.0.0.1";

// Lines on standard output are the wire peer's interface: one per line, flushed at once.
void say(const std::string &line)
{
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string toHex(const std::string &bytes, std::size_t max)
{
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    text.push_back(digits[c >> 4]);
    text.push_back(digits[c & 15]);
  }
  if (bytes.size() > max) {
    text += "...";
  }
  return text;
}

// FNV-1a, to compare large payloads by one word.
std::string digest(const std::string &bytes)
{
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::vector<std::string> splitWords(const std::string &line)
{
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// A catalogue constant's format, or the word itself as a format.
std::string formatOf(const std::string &word)
{
  for (std::uint32_t i = 0; i < kMessageCatalogueSize; ++i) {
    if (word == kMessageCatalogue[i].m_name) {
      return kMessageCatalogue[i].m_format;
    }
  }
  return word;
}

// Text of the given size that differs at every position modulo a prime.
std::string patternText(std::size_t size)
{
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('a' + (i * 7 + i / 997) % 26);
  }
  return text;
}

const char *statusName(ClipboardChunkAssemblyStatus status)
{
  switch (status) {
  case ClipboardChunkAssemblyStatus::Started:
    return "Started";
  case ClipboardChunkAssemblyStatus::InProgress:
    return "InProgress";
  case ClipboardChunkAssemblyStatus::Finished:
    return "Finished";
  case ClipboardChunkAssemblyStatus::OverLimit:
    return "OverLimit";
  case ClipboardChunkAssemblyStatus::Failed:
    return "Failed";
  }
  return "?";
}

NetworkAddress loopback(int port)
{
  NetworkAddress address(kLoopback, port);
  address.resolve();
  return address;
}

} // namespace

WirePeer::WirePeer(IEventQueue *events, SocketMultiplexer *multiplexer, std::size_t clipboardLimit,
                   std::size_t maxHex)
    : m_events(events), m_multiplexer(multiplexer), m_clipboardLimit(clipboardLimit), m_maxHex(maxHex)
{
}

WirePeer::~WirePeer()
{
  // Streams and sockets end their own targets when they go; a peer is a target of its own.
  for (auto &entry : m_peers) {
    m_events->removeHandlers(entry.second.get());
  }
}

void WirePeer::listen(int port)
{
  m_listener = std::make_unique<TCPListenSocket>(m_events, m_multiplexer, IArchNetwork::AddressFamily::INet);
  m_events->addHandler(EventTypes::ListenSocketConnecting, m_listener->getEventTarget(),
                       [this](const Event &) { onAccept(); });
  m_listener->bind(loopback(port));
  say("listening " + std::to_string(port));
}

void WirePeer::connect(int port)
{
  m_connecting = std::make_unique<TCPSocket>(m_events, m_multiplexer, IArchNetwork::AddressFamily::INet);
  void *target = m_connecting->getEventTarget();
  m_events->addHandler(EventTypes::SocketConnected, target, [this](const Event &) { onConnected(); });
  m_events->addHandler(EventTypes::SocketConnectionFailed, target,
                       [this](const Event &event) { onConnectionFailed(event); });
  m_connecting->connect(loopback(port));
}

void WirePeer::onConnected()
{
  // The socket lives on in the peer: only these handlers go, input already announced stays queued.
  m_events->removeHandler(EventTypes::SocketConnected, m_connecting->getEventTarget());
  m_events->removeHandler(EventTypes::SocketConnectionFailed, m_connecting->getEventTarget());
  adopt(std::move(m_connecting));
}

void WirePeer::onConnectionFailed(const Event &event)
{
  const auto *reason = static_cast<const std::string *>(event.getData());
  say("failed " + (reason != nullptr ? *reason : std::string("connection failed")));
  m_events->addEvent(Event(EventTypes::Quit));
}

void WirePeer::onAccept()
{
  std::unique_ptr<IDataSocket> socket = m_listener->accept();
  if (socket) {
    adopt(std::move(socket));
  }
}

void WirePeer::adopt(std::unique_ptr<IDataSocket> socket)
{
  auto peer = std::make_unique<Peer>();
  Peer *p = peer.get();
  p->m_id = m_nextId++;
  p->m_stream = std::make_unique<PacketStreamFilter>(m_events, socket.release(), true);
  void *target = p->m_stream->getEventTarget();

  m_events->addHandler(EventTypes::StreamInputReady, target, [this, p](const Event &) { onInput(p); });
  const struct
  {
    EventTypes type;
    const char *name;
    bool fatal;
  } streamEvents[] = {
      {EventTypes::StreamInputShutdown, "StreamInputShutdown", true},
      {EventTypes::StreamInputFormatError, "StreamInputFormatError", true},
      {EventTypes::StreamOutputError, "StreamOutputError", true},
      {EventTypes::StreamOutputShutdown, "StreamOutputShutdown", false},
      {EventTypes::SocketDisconnected, "SocketDisconnected", true},
  };
  for (const auto &e : streamEvents) {
    m_events->addHandler(e.type, target, [this, p, name = e.name, fatal = e.fatal](const Event &) {
      onStreamEvent(p, name, fatal);
    });
  }
  m_events->addHandler(EventTypes::ClipboardSending, p, [p](const Event &event) {
    ClipboardChunk::send(p->m_stream.get(), event.getDataObject());
  });

  m_peers[p->m_id] = std::move(peer);
  say("connected " + std::to_string(p->m_id));
}

void WirePeer::onInput(Peer *peer)
{
  for (;;) {
    char code[4];
    const std::uint32_t n = peer->m_stream->read(code, sizeof(code));
    if (n == 0) {
      return;
    }
    if (n == 4 && std::memcmp(code, "DCLP", 4) == 0) {
      if (!onClipboardChunk(peer)) {
        return;
      }
      continue;
    }
    std::string body(code, n);
    const std::uint32_t rest = peer->m_stream->getSize();
    if (rest > 0) {
      std::string tail(rest, '\0');
      tail.resize(peer->m_stream->read(tail.data(), rest));
      body += tail;
    }
    say("packet " + std::to_string(peer->m_id) + " " + std::to_string(body.size()) + " " +
        toHex(body, m_maxHex));
  }
}

bool WirePeer::onClipboardChunk(Peer *peer)
{
  ClipboardID id = 0;
  std::uint32_t sequence = 0;
  ClipboardChunkAssemblyStatus status = ClipboardChunkAssemblyStatus::Failed;
  try {
    status = ClipboardChunk::assemble(peer->m_stream.get(), peer->m_cached, id, sequence, peer->m_state,
                                      m_clipboardLimit);
  } catch (const BaseException &e) {
    say("error " + std::to_string(peer->m_id) + " " + e.what());
    drop(peer);
    return false;
  }
  const std::string prefix =
      std::to_string(peer->m_id) + " " + std::to_string(id) + " " + std::to_string(sequence);
  say("chunk " + prefix + " " + statusName(status));
  if (status == ClipboardChunkAssemblyStatus::Finished) {
    Clipboard clipboard;
    clipboard.unmarshall(peer->m_cached, 0);
    peer->m_cached.clear();
    clipboard.open(0);
    const std::string text = clipboard.get(IClipboard::kText);
    clipboard.close();
    say("clipboard " + prefix + " " + std::to_string(text.size()) + " " + digest(text));
  }
  return true;
}

void WirePeer::onStreamEvent(Peer *peer, const char *name, bool fatal)
{
  say("event " + std::to_string(peer->m_id) + " " + name);
  if (fatal) {
    drop(peer);
  }
}

void WirePeer::drop(Peer *peer)
{
  auto found = m_peers.find(peer->m_id);
  if (found == m_peers.end()) {
    return;
  }
  m_events->removeHandlers(peer);
  say("dropped " + std::to_string(peer->m_id));
  // Its stream may be on the call stack (a handler of its own events), but nothing of it runs
  // after that handler returns; what it had queued is discarded with it.
  m_peers.erase(found);
}

WirePeer::Peer *WirePeer::findPeer(const std::string &word) const
{
  const auto found = m_peers.find(std::atoi(word.c_str()));
  if (found == m_peers.end()) {
    throw std::invalid_argument("no peer " + word);
  }
  return found->second.get();
}

void WirePeer::sendClipboard(Peer *peer, const std::vector<std::string> &words)
{
  if (words.size() != 5) {
    throw std::invalid_argument("usage: clipboard <peer> <id> <sequence> <text size>");
  }
  const auto id = static_cast<ClipboardID>(std::stoul(words[2]));
  const auto sequence = static_cast<std::uint32_t>(std::stoul(words[3]));
  const std::string text = patternText(std::stoul(words[4]));
  Clipboard clipboard;
  clipboard.open(0);
  clipboard.empty();
  clipboard.add(IClipboard::kText, text);
  clipboard.close();
  const std::string data = clipboard.marshall();
  StreamChunker::sendClipboard(data.data(), data.size(), id, sequence, m_events, peer);
  say("sent clipboard " + std::to_string(peer->m_id) + " " + std::to_string(text.size()) + " " +
      digest(text));
}

void WirePeer::command(const std::string &line)
{
  const std::vector<std::string> words = splitWords(line);
  if (words.empty()) {
    return;
  }
  const std::string &verb = words[0];
  try {
    if (verb == "quit") {
      m_events->addEvent(Event(EventTypes::Quit));
    } else if (words.size() < 2) {
      throw std::invalid_argument("unknown command: " + line);
    } else if (verb == "send" && words.size() >= 3) {
      const MessageArguments message(formatOf(words[2]),
                                     std::vector<std::string>(words.begin() + 3, words.end()));
      message.send(findPeer(words[1])->m_stream.get());
    } else if (verb == "raw" && words.size() == 3) {
      const std::string bytes = MessageArguments::decodeBytes("hex:" + words[2]);
      findPeer(words[1])->m_stream->getStream()->write(bytes.data(),
                                                       static_cast<std::uint32_t>(bytes.size()));
    } else if (verb == "clipboard") {
      sendClipboard(findPeer(words[1]), words);
    } else if (verb == "close") {
      Peer *peer = findPeer(words[1]);
      peer->m_stream->close();
      drop(peer);
    } else {
      throw std::invalid_argument("unknown command: " + line);
    }
  } catch (const std::exception &e) {
    say(std::string("error ") + e.what());
  }
}
