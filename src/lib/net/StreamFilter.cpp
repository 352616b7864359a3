#include "net/StreamFilter.h"

#include "runtime/Event.h"
#include "runtime/IEventQueue.h"

StreamFilter::StreamFilter(IEventQueue *events, brimlock::IStream *stream, bool adoptStream)
    : m_stream(stream), m_adopted(adoptStream ? stream : nullptr), m_events(events)
{
  m_events->addHandler(brimlock::EventTypes::Unknown, m_stream->getEventTarget(),
                       [this](const Event &event) { filterEvent(event); });
}

StreamFilter::~StreamFilter()
{
  m_events->removeHandler(brimlock::EventTypes::Unknown, m_stream->getEventTarget());
  m_adopted.reset();
  m_events->removeHandlers(this);
}

void StreamFilter::close()
{
  m_stream->close();
}

uint32_t StreamFilter::read(void *buffer, uint32_t n)
{
  return m_stream->read(buffer, n);
}

void StreamFilter::write(const void *buffer, uint32_t n)
{
  m_stream->write(buffer, n);
}

void StreamFilter::flush()
{
  m_stream->flush();
}

void StreamFilter::shutdownInput()
{
  m_stream->shutdownInput();
}

void StreamFilter::shutdownOutput()
{
  m_stream->shutdownOutput();
}

void *StreamFilter::getEventTarget() const
{
  return const_cast<StreamFilter *>(this);
}

bool StreamFilter::isReady() const
{
  return m_stream->isReady();
}

uint32_t StreamFilter::getSize() const
{
  return m_stream->getSize();
}

uint32_t StreamFilter::getOutputSize() const
{
  return m_stream->getOutputSize();
}

void StreamFilter::filterEvent(const Event &event)
{
  m_events->dispatchEvent(
      Event(event.getType(), getEventTarget(), event.getData(), Event::NoFlags, event.getDataObject()));
}
