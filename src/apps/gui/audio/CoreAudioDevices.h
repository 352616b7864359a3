#pragma once

// What the audio back end and the reference capture share on CoreAudio: the audio driver's
// contract (its device identifiers and custom properties, kept with the driver), reading devices
// and their identifiers, and the host clock's timebase.

#include "driver/TolvaneAudioContract.h"
#include "gui/audio/sys/CoreAudio.h"

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <string>
#include <vector>

namespace brimlock::audio {

inline sys::AudioObjectPropertyAddress globalAddress(sys::AudioObjectPropertySelector selector)
{
  return {selector, sys::kAudioObjectPropertyScopeGlobal, sys::kAudioObjectPropertyElementMain};
}

// The system's device list; false when it cannot be read.
bool readSystemDevices(std::vector<sys::AudioObjectID> &devices);
// A string property of a device; empty when it cannot be read.
std::string readDeviceString(sys::AudioObjectID device, sys::AudioObjectPropertySelector selector);
// One of the driver's devices (case-sensitive).
bool isDriverDevice(const std::string &uid);
// The devices with at least one stream in the scope ('inpt' or 'outp'), as device entries.
QVariantList scanDevices(sys::AudioObjectPropertyScope scope);
// The "nativeId" of the first entry whose "id" equals uid, or of the last one when lastMatch;
// kAudioObjectUnknown when none.
sys::AudioObjectID findDevice(const QVariantList &devices, const QString &uid, bool lastMatch = false);
// A stream's format under the scope; false when it cannot be read whole.
bool readStreamFormat(sys::AudioObjectID object, sys::AudioObjectPropertySelector selector,
                      sys::AudioObjectPropertyScope scope, sys::AudioStreamBasicDescription &format);

// Stops and destroys an IO callback, if there is one, and forgets it; the platform's errors are
// of no use here.
void endIOProc(sys::AudioObjectID device, sys::AudioDeviceIOProcID &procID);

// Host clock ticks to nanoseconds, in extended precision, truncated.
class HostTimebase
{
public:
  // Reads the timebase once.
  HostTimebase();
  std::uint64_t toNanoseconds(std::uint64_t ticks) const
  {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(ticks) * m_numer / m_denom);
  }
  std::uint64_t toTicks(std::uint64_t ns) const
  {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(ns) * m_denom / m_numer);
  }

private:
  std::uint32_t m_numer = 1;
  std::uint32_t m_denom = 1;
};

} // namespace brimlock::audio
