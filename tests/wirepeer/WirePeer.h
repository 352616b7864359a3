#pragma once

// The wire peer's connections and commands. Everything runs on the thread
// that runs the event queue's loop; standard input reaches it as command
// lines through command().

#include "protocol/ClipboardChunk.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Event;
class IDataSocket;
class IEventQueue;
class IListenSocket;
class PacketStreamFilter;
class SocketMultiplexer;

class WirePeer
{
public:
  WirePeer(IEventQueue *events, SocketMultiplexer *multiplexer, std::size_t clipboardLimit,
           std::size_t maxHex);
  WirePeer(const WirePeer &) = delete;
  WirePeer &operator=(const WirePeer &) = delete;
  ~WirePeer();

  void listen(int port);
  void connect(int port);
  // Runs one command line; prints "error <text>" when it cannot.
  void command(const std::string &line);

private:
  struct Peer
  {
    int m_id = 0;
    std::unique_ptr<PacketStreamFilter> m_stream;
    std::string m_cached;
    ClipboardChunkAssemblyState m_state;
  };

  void adopt(std::unique_ptr<IDataSocket> socket);
  void onConnected();
  void onConnectionFailed(const Event &event);
  void onAccept();
  void onInput(Peer *peer);
  // False when the peer was dropped.
  bool onClipboardChunk(Peer *peer);
  void onStreamEvent(Peer *peer, const char *name, bool fatal);
  void drop(Peer *peer);
  Peer *findPeer(const std::string &word) const;
  void sendClipboard(Peer *peer, const std::vector<std::string> &words);

  IEventQueue *m_events;
  SocketMultiplexer *m_multiplexer;
  std::size_t m_clipboardLimit;
  std::size_t m_maxHex;
  std::unique_ptr<IListenSocket> m_listener;
  std::unique_ptr<IDataSocket> m_connecting;
  std::map<int, std::unique_ptr<Peer>> m_peers;
  int m_nextId = 1;
};
