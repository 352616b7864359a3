#pragma once

// A byte stream held in memory, standing in for a connected socket in tests.
// Bytes given to deliver() become readable and StreamInputReady is posted to
// the stream's target, as a socket does when data arrives; endInput() posts
// StreamInputShutdown. Everything written collects in written(), and the size
// of every write call is kept. Not locked: one thread uses it.
// Header-only: links against the runtime of the program using it.

#include "net/IStream.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class MemoryStream : public brimlock::IStream
{
public:
  explicit MemoryStream(IEventQueue *events) : m_events(events) {}

  void deliver(const std::string &bytes)
  {
    m_input += bytes;
    m_events->addEvent(Event(brimlock::EventTypes::StreamInputReady, getEventTarget()));
  }
  void endInput() { m_events->addEvent(Event(brimlock::EventTypes::StreamInputShutdown, getEventTarget())); }

  const std::string &written() const { return m_written; }
  const std::vector<std::uint32_t> &writeSizes() const { return m_writeSizes; }
  void clearWritten()
  {
    m_written.clear();
    m_writeSizes.clear();
  }
  bool closed() const { return m_closed; }

  void close() override { m_closed = true; }
  std::uint32_t read(void *buffer, std::uint32_t n) override
  {
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(n, m_input.size() - m_readOffset));
    if (buffer != nullptr && count > 0) {
      std::memcpy(buffer, m_input.data() + m_readOffset, count);
    }
    m_readOffset += count;
    if (m_readOffset == m_input.size()) {
      m_input.clear();
      m_readOffset = 0;
    }
    return count;
  }
  void write(const void *buffer, std::uint32_t n) override
  {
    m_written.append(static_cast<const char *>(buffer), n);
    m_writeSizes.push_back(n);
  }
  void flush() override {}
  void shutdownInput() override {}
  void shutdownOutput() override {}
  void *getEventTarget() const override { return const_cast<MemoryStream *>(this); }
  bool isReady() const override { return m_input.size() > m_readOffset; }
  std::uint32_t getSize() const override { return static_cast<std::uint32_t>(m_input.size() - m_readOffset); }

private:
  IEventQueue *m_events;
  std::string m_input;
  std::size_t m_readOffset = 0;
  std::string m_written;
  std::vector<std::uint32_t> m_writeSizes;
  bool m_closed = false;
};
