#pragma once

// The audio worker's command queue: work posted by the main thread, run in order on the worker
// thread.
//
// Two kinds of command share one order. Control commands (starts, mutes, the reference session)
// are never dropped: a flood of received media cannot push a start or a mute out. Media commands
// (received packets and clocks) are bounded: while kMaxMedia of them wait, a new one is dropped.
// A stop discards everything waiting and is raised once to the worker. Thread-safe; the lock is
// held only to append, clear or move the queue.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace brimlock::audio {

class AudioCommandQueue
{
public:
  using Command = std::function<void()>;
  // Commands in the order they were posted.
  using Batch = std::deque<Command>;

  static constexpr std::size_t kMaxMedia = 64;

  // False when the queue is closed.
  bool postControl(Command command);
  // False when dropped: the queue is closed or kMaxMedia media commands wait.
  bool postMedia(Command command);
  // Discards every waiting command and raises the stop.
  void requestStop();
  // Whether a stop was raised since the last call; clears it.
  bool takeStop();
  // Moves every waiting command out, in posting order.
  Batch take();
  // From now on posts are refused and nothing waits (the worker will run no more commands).
  void close();

  std::size_t controlWaiting() const;
  std::size_t mediaWaiting() const;

private:
  using Entry = std::pair<std::uint64_t, Command>;

  mutable std::mutex m_mutex;
  std::deque<Entry> m_control;
  std::deque<Entry> m_media;
  std::uint64_t m_next = 0;
  bool m_stop = false;
  bool m_closed = false;
};

} // namespace brimlock::audio
