#include "gui/audio/session/SourceMute.h"

namespace brimlock::audio {

void SourceMute::restart()
{
  m_muted = false;
  m_acknowledged = false;
  ++m_generation;
}

SourceMute::Step SourceMute::request(bool muted, bool sourceActive)
{
  const bool differs = muted != m_muted;
  m_muted = muted;
  if (differs && sourceActive && muted) {
    ++m_generation;
    m_acknowledged = false;
    return Step::Mute;
  }
  // A resume needs no change of the choice: an unmute that waited for the answer comes here.
  if (sourceActive && !muted && m_acknowledged) {
    m_acknowledged = false;
    ++m_generation;
    return Step::Resume;
  }
  return Step::None;
}

bool SourceMute::acknowledge(std::uint32_t nextTimestamp, bool sourceActive)
{
  m_nextTimestamp = nextTimestamp;
  m_acknowledged = true;
  return !m_muted && sourceActive;
}

} // namespace brimlock::audio
