#pragma once

// The audio server's side of an audio server plug-in, as the simulated Mac needs it.
//
// It loads a plug-in bundle as the server does: the Info.plist names the factory registered for
// the audio server plug-in type, the executable is loaded and that factory called, the result is
// asked for the driver interface, and the driver is initialised with this host. Then it calls the
// driver's entries: property calls as the server's request threads make them, and IO cycles as a
// device's IO thread runs them, timed by the simulated host clock (standin/audio/HostClock.h).
//
// Any thread may call any function; the driver decides what may run concurrently.

#include "driver/sys/PlugInInterface.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brimlock::standin {

class AudioPlugInHost
{
public:
  // Where a bundle's parts are: on macOS Contents/MacOS/<executable> and Contents/Info.plist.
  struct Bundle
  {
    std::string executable;
    std::string infoPlist;
  };

  struct PropertyData
  {
    brimlock::audio::sys::OSStatus status = 0;
    // The size the driver reported (0 when it reported none).
    std::uint32_t size = 0;
    // The bytes handed out, when the call succeeded with a buffer.
    std::vector<unsigned char> bytes;
  };

  struct ZeroTimeStamp
  {
    brimlock::audio::sys::OSStatus status = 0;
    double sampleTime = 0;
    std::uint64_t hostTime = 0;
    std::uint64_t seed = 0;
  };

  struct CycleResult
  {
    // Whether the device said it performs the operation; when not, nothing else was called.
    bool willDo = false;
    // The status of DoIOOperation (or of the first entry that failed).
    brimlock::audio::sys::OSStatus status = 0;
  };

  // Loads and initialises the plug-in; std::runtime_error saying what failed.
  explicit AudioPlugInHost(const Bundle &bundle);
  // Releases the driver reference and unloads the executable.
  ~AudioPlugInHost();
  AudioPlugInHost(const AudioPlugInHost &) = delete;
  AudioPlugInHost &operator=(const AudioPlugInHost &) = delete;

  brimlock::audio::sys::AudioServerPlugInDriverRef driver() const { return m_driver; }
  const brimlock::audio::sys::AudioServerPlugInDriverInterface &entries() const { return **m_driver; }
  // The function the Info.plist registered for the plug-in type, as found in the executable.
  brimlock::audio::sys::CFPlugInFactoryFunction factory() const { return m_factory; }

  // Initialize again, as the server does after a restart of its own.
  brimlock::audio::sys::OSStatus initialize();

  // Properties, from a request thread.
  bool hasProperty(brimlock::audio::sys::AudioObjectID object,
                   const brimlock::audio::sys::AudioObjectPropertyAddress &address) const;
  brimlock::audio::sys::OSStatus
  isPropertySettable(brimlock::audio::sys::AudioObjectID object,
                     const brimlock::audio::sys::AudioObjectPropertyAddress &address, bool &settable) const;
  PropertyData propertySize(brimlock::audio::sys::AudioObjectID object,
                            const brimlock::audio::sys::AudioObjectPropertyAddress &address,
                            std::span<const unsigned char> qualifier = {}) const;
  // GetPropertyData with a buffer of capacity bytes. A string handed out is retained for the
  // caller, who releases it.
  PropertyData property(brimlock::audio::sys::AudioObjectID object,
                        const brimlock::audio::sys::AudioObjectPropertyAddress &address,
                        std::uint32_t capacity, std::span<const unsigned char> qualifier = {}) const;
  brimlock::audio::sys::OSStatus setProperty(brimlock::audio::sys::AudioObjectID object,
                                             const brimlock::audio::sys::AudioObjectPropertyAddress &address,
                                             std::span<const unsigned char> data) const;

  // IO, from the server's request threads (start, stop) and a device's IO thread.
  brimlock::audio::sys::OSStatus startIO(brimlock::audio::sys::AudioObjectID device) const;
  brimlock::audio::sys::OSStatus stopIO(brimlock::audio::sys::AudioObjectID device) const;
  ZeroTimeStamp zeroTimeStamp(brimlock::audio::sys::AudioObjectID device) const;
  // The device's sample time now, from its last zero time stamp and the host clock, as the
  // server computes it for a cycle.
  double currentSampleTime(brimlock::audio::sys::AudioObjectID device) const;
  // One IO cycle of one operation: WillDoIOOperation and, when the device performs it,
  // BeginIOOperation, DoIOOperation on buffer and EndIOOperation. The cycle carries sampleTime as
  // its input time for a read and as its output time for a write, with the sample-time-valid flag
  // set as asked; the other time is left invalid.
  CycleResult ioCycle(brimlock::audio::sys::AudioObjectID device, brimlock::audio::sys::AudioObjectID stream,
                      std::uint32_t operation, double sampleTime, std::span<float> buffer,
                      bool sampleTimeValid = true);

private:
  std::unique_ptr<brimlock::audio::sys::AudioServerPlugInHostInterface> m_hostInterface;
  void *m_module = nullptr;
  brimlock::audio::sys::CFPlugInFactoryFunction m_factory = nullptr;
  brimlock::audio::sys::AudioServerPlugInDriverRef m_driver = nullptr;
  std::uint64_t m_cycles = 0;
};

} // namespace brimlock::standin
