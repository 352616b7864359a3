#pragma once

#include <cstdint>

// Timestamps of the stages a pointer motion passes through the core, for the latency benchmark.
//
// Off unless the environment variable TOLVANE_LATENCY_PROBE names a file when the process starts.
// Then each mark is kept in memory (up to a fixed number; later ones are dropped) and all of them
// are written to that file when the process ends, one line "<stage> <clock>" each, the clock in
// microseconds of the machine-wide steady clock, so that two processes' marks compare directly.
// When off a mark costs a call and the test of one flag.
//
// mark may be called from any thread.
namespace brimlock::latency {

enum class Stage : std::uint8_t {
  // The server's event tap took a motion (tap thread).
  Captured,
  // The server's core thread handles a motion.
  Dispatched,
  // A socket write returned: the bytes are with the platform or queued for the multiplexer.
  Sent,
  // A socket read bytes from the platform (multiplexer thread).
  Received,
  // The client's server proxy parsed a motion (core thread).
  Handled,
  // The server's event tap is about to hand a motion to the core thread (tap thread). Marked before
  // the post: once posted, the woken core thread may run first, on this very processor.
  Posting,
  // A core thread that slept waiting for an event runs again (core thread).
  Woken,
  // A multiplexer's poll returned with sockets ready (multiplexer thread).
  Polled,
};

void mark(Stage stage);

// Writes the marks taken so far to the file and forgets them (done when the process ends).
void writeMarks();

} // namespace brimlock::latency
