#include "gui/audio/AudioCommandQueue.h"

namespace brimlock::audio {

bool AudioCommandQueue::postControl(Command command)
{
  std::lock_guard lock(m_mutex);
  if (m_closed) {
    return false;
  }
  m_control.emplace_back(m_next++, std::move(command));
  return true;
}

bool AudioCommandQueue::postMedia(Command command)
{
  std::lock_guard lock(m_mutex);
  if (m_closed || m_media.size() >= kMaxMedia) {
    return false;
  }
  m_media.emplace_back(m_next++, std::move(command));
  return true;
}

void AudioCommandQueue::requestStop()
{
  std::deque<Entry> control;
  std::deque<Entry> media;
  {
    std::lock_guard lock(m_mutex);
    control.swap(m_control);
    media.swap(m_media);
    m_stop = true;
  }
  // The discarded commands are destroyed outside the lock.
}

bool AudioCommandQueue::takeStop()
{
  std::lock_guard lock(m_mutex);
  return std::exchange(m_stop, false);
}

AudioCommandQueue::Batch AudioCommandQueue::take()
{
  std::deque<Entry> control;
  std::deque<Entry> media;
  {
    std::lock_guard lock(m_mutex);
    control.swap(m_control);
    media.swap(m_media);
  }
  Batch batch;
  auto c = control.begin();
  auto m = media.begin();
  while (c != control.end() || m != media.end()) {
    const bool controlFirst = m == media.end() || (c != control.end() && c->first < m->first);
    auto &next = controlFirst ? c : m;
    batch.push_back(std::move(next->second));
    ++next;
  }
  return batch;
}

void AudioCommandQueue::close()
{
  std::deque<Entry> control;
  std::deque<Entry> media;
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    control.swap(m_control);
    media.swap(m_media);
  }
}

std::size_t AudioCommandQueue::controlWaiting() const
{
  std::lock_guard lock(m_mutex);
  return m_control.size();
}

std::size_t AudioCommandQueue::mediaWaiting() const
{
  std::lock_guard lock(m_mutex);
  return m_media.size();
}

} // namespace brimlock::audio
