#pragma once

#include "runtime/IArchNetwork.h"

// What a socket registers with the SocketMultiplexer: which readiness to watch for and the work to
// run when the socket is ready. run() returns the job to keep: itself, a replacement (this job is
// then deleted) or null (the socket is dropped and this job deleted).
class ISocketMultiplexerJob
{
public:
  virtual ~ISocketMultiplexerJob() = default;

  // Runs on the multiplexer's thread, possibly with all three flags false.
  virtual ISocketMultiplexerJob *run(bool readable, bool writable, bool error) = 0;
  virtual ArchSocket getSocket() const = 0;
  virtual bool isReadable() const = 0;
  virtual bool isWritable() const = 0;
};
