#include "protocol/Clipboard.h"

#include "runtime/Lock.h"
#include "runtime/Log.h"

Clipboard::Clipboard()
{
  open(0);
  empty();
  close();
}

bool Clipboard::empty()
{
  Lock lock(&m_mutex);
  if (!isOpen()) {
    brimlock::log("%z2cannot empty clipboard, not open");
    return false;
  }
  for (int format = 0; format < kNumFormats; ++format) {
    m_data[format].clear();
    m_added[format] = false;
  }
  m_owner = true;
  m_timeOwned = m_time;
  return true;
}

void Clipboard::add(Format format, const std::string &data)
{
  Lock lock(&m_mutex);
  if (!isOpen()) {
    brimlock::log("%z2cannot add to clipboard, not open");
    return;
  }
  if (!m_owner) {
    brimlock::log("%z2cannot add to clipboard, no owner");
    return;
  }
  if (format < 0 || format >= kNumFormats) {
    return;
  }
  m_data[format] = data;
  m_added[format] = true;
}

bool Clipboard::open(Time time) const
{
  Lock lock(&m_mutex);
  if (isOpen()) {
    brimlock::log("%z4skipping clipboard open, already open");
  } else {
    m_time = time;
  }
  ++m_openCount;
  return true;
}

void Clipboard::close() const
{
  Lock lock(&m_mutex);
  if (!isOpen()) {
    brimlock::log("%z2clipboard is not open");
    return;
  }
  --m_openCount;
}

IClipboard::Time Clipboard::getTime() const
{
  return m_timeOwned;
}

bool Clipboard::has(Format format) const
{
  Lock lock(&m_mutex);
  if (!isOpen()) {
    brimlock::log("%z2cannot check for clipboard format, not open");
    return false;
  }
  return format >= 0 && format < kNumFormats && m_added[format];
}

std::string Clipboard::get(Format format) const
{
  Lock lock(&m_mutex);
  if (!isOpen()) {
    brimlock::log("%z2cannot get clipboard format, not open");
    return std::string();
  }
  if (format < 0 || format >= kNumFormats) {
    return std::string();
  }
  return m_data[format];
}

std::string Clipboard::marshall() const
{
  return IClipboard::marshall(this);
}

void Clipboard::unmarshall(std::string_view data, Time time)
{
  IClipboard::unmarshall(this, data, time);
}
