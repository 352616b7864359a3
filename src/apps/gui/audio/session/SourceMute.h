#pragma once

// The source's mute and resume, so that both ends agree on the media timestamp where sound stops
// and starts again. A mute raises the voice generation at once (packets in flight are dropped)
// and asks the worker to mute; the worker answers with the timestamp from which its stream will
// continue. A resume sends exactly that timestamp to the recipients and restarts the source under
// a new generation. Unmuting before the worker has answered waits for the answer; muting twice
// sends one mute.
//
//   state               muted  acknowledged  voice sent
//   playing             no     no            yes
//   mute requested      yes    no            no
//   muted               yes    yes           no
//   unmuted, waiting    no     no            no

#include <cstdint>

namespace brimlock::audio {

class SourceMute
{
public:
  // What the manager carries out after a request or an answer.
  enum class Step { None, Mute, Resume };

  // A share starts or stops: playing, under a new generation.
  void restart();
  // The user's choice, with whether this computer is an audio source now.
  Step request(bool muted, bool sourceActive);
  // The worker carried out the last mute; its stream goes on from `nextTimestamp`. True when the
  // user unmuted meanwhile: the unmute is to be requested again, and now resumes.
  bool acknowledge(std::uint32_t nextTimestamp, bool sourceActive);

  bool muted() const { return m_muted; }
  std::uint64_t generation() const { return m_generation; }
  std::uint32_t nextTimestamp() const { return m_nextTimestamp; }

private:
  bool m_muted = false;
  bool m_acknowledged = false;
  std::uint64_t m_generation = 0;
  std::uint32_t m_nextTimestamp = 0;
};

} // namespace brimlock::audio
