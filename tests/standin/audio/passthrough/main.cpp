// A program on the simulated Mac's audio as any program would use it through the platform's
// audio calls: it asks for the microphone, and once it may, passes what the built-in microphone
// hears to the speakers and to the driver's bridge (so the driver's virtual microphone gives it
// back: it unmutes it, as the GUI does when it plays a share) for the number of seconds given,
// then ends.
//
// Standard output, one JSON object per line:
//   {"devices": [{"uid", "name"}, ...]}                 the devices it found
//   {"permission": "granted"|"denied"|"notDetermined", "answered": bool}   at the end

#include "gui/audio/sys/CaptureAuthorization.h"
#include "gui/audio/sys/CoreAudio.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sys = brimlock::audio::sys;

void print(const QJsonObject &object)
{
  const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fflush(stdout);
}

std::string text(sys::AudioObjectID device, sys::AudioObjectPropertySelector selector)
{
  std::string value;
  sys::audioObjectGetPropertyString(device, {selector, sys::kAudioObjectPropertyScopeGlobal, 0}, value);
  return value;
}

// What the microphone gave, waiting for each output.
struct Passage
{
  std::mutex mutex;
  std::deque<float> toBridge;
  std::deque<float> toSpeakers;
};

sys::OSStatus heard(sys::AudioObjectID, const sys::AudioTimeStamp *, const sys::AudioBufferList *input,
                    const sys::AudioTimeStamp *, sys::AudioBufferList *, const sys::AudioTimeStamp *,
                    void *data)
{
  auto &passage = *static_cast<Passage *>(data);
  const sys::AudioBuffer &buffer = sys::bufferAt(*input, 0);
  const auto *samples = static_cast<const float *>(buffer.mData);
  std::lock_guard lock(passage.mutex);
  for (std::uint32_t i = 0; i < buffer.mDataByteSize / sizeof(float); ++i) {
    passage.toBridge.push_back(samples[i]);
    passage.toSpeakers.push_back(samples[i]);
  }
  return 0;
}

// Fills every channel of an interleaved output buffer from the queue: with the microphone's
// cycle just heard, older ones (left from before this output started) are dropped, so that
// what is played is what the microphone heard in the same cycle.
void playFrom(std::deque<float> &queue, sys::AudioBufferList *output)
{
  sys::AudioBuffer &buffer = sys::bufferAt(*output, 0);
  auto *samples = static_cast<float *>(buffer.mData);
  const std::uint32_t channels = std::max<std::uint32_t>(buffer.mNumberChannels, 1);
  const std::uint32_t frames = buffer.mDataByteSize / sizeof(float) / channels;
  while (queue.size() > frames) {
    queue.pop_front();
  }
  for (std::uint32_t f = 0; f < frames; ++f) {
    const float value = queue.empty() ? 0.0f : queue.front();
    if (!queue.empty()) {
      queue.pop_front();
    }
    for (std::uint32_t c = 0; c < channels; ++c) {
      samples[f * channels + c] = value;
    }
  }
}

sys::OSStatus toBridge(sys::AudioObjectID, const sys::AudioTimeStamp *, const sys::AudioBufferList *,
                       const sys::AudioTimeStamp *, sys::AudioBufferList *output, const sys::AudioTimeStamp *,
                       void *data)
{
  auto &passage = *static_cast<Passage *>(data);
  std::lock_guard lock(passage.mutex);
  playFrom(passage.toBridge, output);
  return 0;
}

sys::OSStatus toSpeakers(sys::AudioObjectID, const sys::AudioTimeStamp *, const sys::AudioBufferList *,
                         const sys::AudioTimeStamp *, sys::AudioBufferList *output,
                         const sys::AudioTimeStamp *, void *data)
{
  auto &passage = *static_cast<Passage *>(data);
  std::lock_guard lock(passage.mutex);
  playFrom(passage.toSpeakers, output);
  return 0;
}

const char *permissionText(sys::AVAuthorizationStatus status)
{
  switch (status) {
  case sys::AVAuthorizationStatus::Authorized:
    return "granted";
  case sys::AVAuthorizationStatus::NotDetermined:
    return "notDetermined";
  default:
    return "denied";
  }
}

} // namespace

int main(int argc, char **argv)
{
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;

  std::uint32_t size = 0;
  const sys::AudioObjectPropertyAddress list{sys::kAudioHardwarePropertyDevices,
                                             sys::kAudioObjectPropertyScopeGlobal, 0};
  sys::audioObjectGetPropertyDataSize(sys::kAudioObjectSystemObject, list, size);
  std::vector<sys::AudioObjectID> ids(size / sizeof(sys::AudioObjectID));
  sys::audioObjectGetPropertyData(sys::kAudioObjectSystemObject, list, size, ids.data());
  QJsonArray devices;
  sys::AudioObjectID microphone = 0;
  sys::AudioObjectID speakers = 0;
  sys::AudioObjectID bridge = 0;
  sys::AudioObjectID virtualMicrophone = 0;
  for (const sys::AudioObjectID id : ids) {
    const std::string uid = text(id, sys::kAudioDevicePropertyDeviceUID);
    devices.append(QJsonObject{{"uid", QString::fromStdString(uid)},
                               {"name", QString::fromStdString(text(id, sys::kAudioObjectPropertyName))}});
    microphone = uid == "BuiltInMicrophoneDevice" ? id : microphone;
    speakers = uid == "BuiltInSpeakerDevice" ? id : speakers;
    bridge = uid == "app.tolvane.audio-bridge" ? id : bridge;
    virtualMicrophone = uid == "app.tolvane.microphone" ? id : virtualMicrophone;
  }
  print({{"devices", devices}});

  std::atomic<bool> answered{false};
  if (sys::avCaptureAuthorizationStatusForAudio() == sys::AVAuthorizationStatus::NotDetermined) {
    sys::avCaptureRequestAccessForAudio([&answered](bool) { answered = true; });
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The answer comes from another thread; the program goes on with its work meanwhile.
  while (!answered && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Passage passage;
  std::vector<std::pair<sys::AudioObjectID, sys::AudioDeviceIOProcID>> running;
  if (sys::avCaptureAuthorizationStatusForAudio() == sys::AVAuthorizationStatus::Authorized) {
    for (const auto &[device, proc] :
         {std::pair{microphone, &heard}, std::pair{bridge, &toBridge}, std::pair{speakers, &toSpeakers}}) {
      sys::AudioDeviceIOProcID id = nullptr;
      if (device != 0 && sys::audioDeviceCreateIOProcID(device, proc, &passage, id) == 0 &&
          sys::audioDeviceStart(device, id) == 0) {
        running.emplace_back(device, id);
      }
    }
    // The driver's microphone gives what the bridge plays once it is unmuted.
    const std::uint32_t unmuted = 0;
    sys::audioObjectSetPropertyData(virtualMicrophone,
                                    {sys::fourCC("tvmu"), sys::kAudioObjectPropertyScopeGlobal, 0},
                                    sizeof unmuted, &unmuted);
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds));
  } else {
    std::this_thread::sleep_until(end);
  }
  for (const auto &[device, id] : running) {
    sys::audioDeviceStop(device, id);
    sys::audioDeviceDestroyIOProcID(device, id);
  }
  print({{"permission", permissionText(sys::avCaptureAuthorizationStatusForAudio())},
         {"answered", answered.load()}});
  return 0;
}
