#pragma once

#include <cstdint>

namespace brimlock {

// A byte stream. What happens to a stream (input ready, output flushed, errors, shutdowns) is
// announced only by events of the event queue addressed to getEventTarget().
class IStream
{
public:
  IStream() = default;
  IStream(const IStream &) = delete;
  IStream &operator=(const IStream &) = delete;
  virtual ~IStream() = default;

  virtual void close() = 0;
  // Takes up to n bytes into buffer (or discards them when buffer is null); returns the count taken.
  virtual uint32_t read(void *buffer, uint32_t n) = 0;
  virtual void write(const void *buffer, uint32_t n) = 0;
  virtual void flush() = 0;
  virtual void shutdownInput() = 0;
  virtual void shutdownOutput() = 0;
  virtual void *getEventTarget() const = 0;
  // True when read would return data at once.
  virtual bool isReady() const = 0;
  // Bytes that read can return at once.
  virtual uint32_t getSize() const = 0;
  // Bytes written but not yet taken by the peer's side of the connection (0 for a stream that
  // queues nothing).
  virtual uint32_t getOutputSize() const { return 0; }
};

} // namespace brimlock
