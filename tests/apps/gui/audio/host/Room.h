#pragma once

// The air of one room, shared by the simulated computers in it: a file (in shared memory) that
// holds what one computer's speakers played over the last two seconds, each sample stamped with
// the 48 kHz frame of CLOCK_MONOTONIC it was played at, so that a microphone, in this process or
// another one on the machine, hears it at the time it sounds. One computer plays into a room;
// any number hear it. A frame that was not played (yet), or is older than two seconds, is
// silence.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

namespace audio_host {

class Room
{
public:
  static constexpr std::int64_t kFrames = 96000;

  // Opens the room's file, making it when it does not exist yet (std::runtime_error when that
  // fails).
  explicit Room(const std::string &path);
  ~Room();
  Room(const Room &) = delete;
  Room &operator=(const Room &) = delete;

  // The frame of CLOCK_MONOTONIC that a time falls in.
  static std::int64_t frameAt(std::int64_t ns);

  // What the speakers played from that frame on (mono).
  void play(std::int64_t firstFrame, std::span<const float> samples);
  // What sounds at that frame.
  float heard(std::int64_t frame) const;

private:
  struct Shared
  {
    std::atomic<std::int64_t> stamps[kFrames];
    std::atomic<float> samples[kFrames];
  };
  Shared *m_shared = nullptr;
};

} // namespace audio_host
