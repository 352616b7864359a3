// Cost of the GUI's real-time audio callbacks, called as the IO threads call them: the capture
// of a 10 ms 16-bit stereo microphone buffer, the playback of 10 ms into the bridge, and a
// 1024-frame speaker reference callback cut into three blocks. A 10 ms cycle leaves each of them
// a few milliseconds at most.
#include "gui/audio/AudioBackend.h"
#include "gui/audio/MacBackend.h"
#include "gui/audio/MacReferenceCapture.h"
#include "gui/audio/sys/CaptureAuthorization.h"
#include "standin/audio/SimulatedAudioSystem.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace sys = brimlock::audio::sys;
using brimlock::standin::SimulatedAudioSystem;

// One interleaved buffer holding bytes, as a callback receives it.
struct OneBuffer
{
  explicit OneBuffer(std::uint32_t channels, std::vector<unsigned char> bytes) : data(std::move(bytes))
  {
    list.mNumberBuffers = 1;
    list.mBuffers[0] = {channels, static_cast<std::uint32_t>(data.size()), data.data()};
    time.mHostTime = 1'000'000'000;
    time.mFlags = sys::kAudioTimeStampHostTimeValid;
  }
  std::vector<unsigned char> data;
  sys::AudioBufferList list;
  sys::AudioTimeStamp time;
};

void microphoneCapture(benchmark::State &state)
{
  SimulatedAudioSystem::reset();
  SimulatedAudioSystem::setMicrophonePermission(sys::AVAuthorizationStatus::Authorized);
  SimulatedAudioSystem::addDevice({"headset",
                                   "Headset",
                                   1,
                                   SimulatedAudioSystem::int16Format(48000.0, 2),
                                   0,
                                   {},
                                   sys::kAudioDeviceTransportTypeUSB});
  auto backend = std::make_unique<brimlock::audio::MacBackend>();
  if (!backend->startInput("headset").isEmpty()) {
    state.SkipWithError("the capture did not start");
    return;
  }
  std::vector<std::int16_t> samples(960);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(i * 31);
  }
  std::vector<unsigned char> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  OneBuffer input(2, bytes);
  auto frame = std::make_unique<brimlock::audio::InputFrame>();
  for (auto _ : state) {
    brimlock::audio::MacBackend::io(0, &input.time, &input.list, &input.time, nullptr, nullptr,
                                    backend.get());
    backend->popInputFrame(*frame);
    benchmark::DoNotOptimize(frame->samples);
  }
  state.SetItemsProcessed(state.iterations() * 480);
  backend.reset();
  SimulatedAudioSystem::reset();
}

void bridgePlayback(benchmark::State &state)
{
  SimulatedAudioSystem::reset();
  SimulatedAudioSystem::installDriver({TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST});
  auto backend = std::make_unique<brimlock::audio::MacBackend>();
  if (!backend->startOutput("app.tolvane.audio-bridge").isEmpty()) {
    state.SkipWithError("the bridge did not start");
    return;
  }
  const std::vector<float> block(480, 0.25f);
  OneBuffer output(1, std::vector<unsigned char>(480 * sizeof(float)));
  for (auto _ : state) {
    backend->writeOutput(block.data(), block.size());
    brimlock::audio::MacBackend::render(0, &output.time, nullptr, nullptr, &output.list, &output.time,
                                        backend.get());
    benchmark::DoNotOptimize(output.data.data());
  }
  state.SetItemsProcessed(state.iterations() * 480);
  backend.reset();
  SimulatedAudioSystem::reset();
}

void referenceCapture(benchmark::State &state)
{
  SimulatedAudioSystem::reset();
  SimulatedAudioSystem::addDevice({"speakers",
                                   "Speakers",
                                   0,
                                   {},
                                   1,
                                   SimulatedAudioSystem::floatFormat(48000.0, 2),
                                   sys::kAudioDeviceTransportTypeBuiltIn});
  auto capture = std::make_unique<brimlock::audio::MacReferenceCapture>();
  if (!capture->start("speakers").isEmpty()) {
    state.SkipWithError("the reference capture did not start");
    return;
  }
  std::vector<float> stereo(2048, 0.125f);
  std::vector<unsigned char> bytes(stereo.size() * sizeof(float));
  std::memcpy(bytes.data(), stereo.data(), bytes.size());
  OneBuffer input(2, bytes);
  auto frame = std::make_unique<brimlock::audio::ReferenceFrame>();
  for (auto _ : state) {
    brimlock::audio::MacReferenceCapture::capture(0, &input.time, &input.list, &input.time, nullptr, nullptr,
                                                  capture.get());
    while (capture->popFrame(*frame)) {
      benchmark::DoNotOptimize(frame->samples);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  capture.reset();
  SimulatedAudioSystem::reset();
}

} // namespace

BENCHMARK(microphoneCapture);
BENCHMARK(bridgePlayback);
BENCHMARK(referenceCapture);
BENCHMARK_MAIN();
