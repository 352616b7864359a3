#include "gui/audio/AudioClock.h"

#include "gui/audio/CoreAudioDevices.h"
#include "gui/audio/sys/CoreAudio.h"

namespace brimlock::audio {

std::uint64_t audioNowNs()
{
  static const HostTimebase timebase;
  return timebase.toNanoseconds(sys::machAbsoluteTime());
}

} // namespace brimlock::audio
