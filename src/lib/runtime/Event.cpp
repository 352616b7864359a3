#include "runtime/Event.h"

#include "runtime/EventData.h"

#include <cstdlib>

using brimlock::EventTypes;

Event::Event(EventTypes type, void *target, void *data, std::uint32_t flags, EventData *dataObject)
    : m_type(type), m_target(target), m_data(data), m_flags(flags), m_dataObject(dataObject)
{
}

void Event::deleteData(const Event &event)
{
  switch (event.m_type) {
  case EventTypes::Unknown:
  case EventTypes::System:
  case EventTypes::Timer:
    return;
  default:
    break;
  }
  if ((event.m_flags & DontFreeData) != 0) {
    return;
  }
  if (event.m_release != nullptr) {
    event.m_release(event.m_data);
  } else {
    std::free(event.m_data);
  }
  delete event.m_dataObject;
}
