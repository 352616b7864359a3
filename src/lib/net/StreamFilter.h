#pragma once

#include "net/IStream.h"

class Event;
class IEventQueue;

// A stream that wraps another and changes what passes through it. By default every operation is
// passed to the wrapped stream unchanged.
//
// The filter becomes the only handler of the wrapped stream's events: its constructor removes every
// handler registered on the wrapped stream's target and routes all of them to filterEvent, which by
// default dispatches each at once to the filter's own target (getEventTarget() is the filter). Users
// of a filter register their handlers on the filter. filterEvent runs on the thread that dispatches
// events (the core thread). With adoptStream the filter owns the wrapped stream.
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
  bool adoptedStream() const { return m_adopted; }

protected:
  // Called for every event addressed to the wrapped stream.
  virtual void filterEvent(const Event &event);
  IEventQueue *getEvents() const { return m_events; }

private:
  brimlock::IStream *m_stream;
  bool m_adopted;
  IEventQueue *m_events;
};
