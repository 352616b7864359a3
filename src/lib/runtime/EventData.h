#pragma once

// Base of the payload objects that events carry as their data object. The queue deletes an
// event's data object through this virtual destructor after dispatch, unless the event was posted
// with Event::DontFreeData.
class EventData
{
public:
  EventData() = default;
  EventData(const EventData &) = default;
  EventData &operator=(const EventData &) = default;
  virtual ~EventData() = default;
};
