#pragma once

#include "net/IStream.h"

#include <memory>

class Event;
class IEventQueue;

// A stream that wraps another and changes what passes through it. By default every operation is
// passed to the wrapped stream unchanged.
//
// The filter handles the wrapped stream's events: its constructor registers a catch-all on the
// wrapped stream's target that routes every event to filterEvent, which by default dispatches each
// at once to the filter's own target (getEventTarget() is the filter). Whoever read the stream
// before removes its own handlers (one by one: the target lives on) and registers on the filter;
// events already queued for the stream then reach the filter, so nothing that arrived during the
// hand-over is lost. filterEvent runs on the thread that dispatches events (the core thread). With
// adoptStream the filter owns the wrapped stream. On destruction the filter ends its own target:
// events still queued for it are discarded.
class StreamFilter : public brimlock::IStream
{
public:
  StreamFilter(IEventQueue *events, brimlock::IStream *stream, bool adoptStream);
  ~StreamFilter() override;

  void close() override;
  uint32_t read(void *buffer, uint32_t n) override;
  void write(const void *buffer, uint32_t n) override;
  void flush() override;
  void shutdownInput() override;
  void shutdownOutput() override;
  void *getEventTarget() const override;
  bool isReady() const override;
  uint32_t getSize() const override;
  uint32_t getOutputSize() const override;

  brimlock::IStream *getStream() const { return m_stream; }
  bool adoptedStream() const { return m_adopted != nullptr; }

protected:
  // Called for every event addressed to the wrapped stream.
  virtual void filterEvent(const Event &event);
  IEventQueue *getEvents() const { return m_events; }

private:
  brimlock::IStream *m_stream;
  // The wrapped stream when the filter owns it.
  std::unique_ptr<brimlock::IStream> m_adopted;
  IEventQueue *m_events;
};
