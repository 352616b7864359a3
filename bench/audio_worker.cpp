// The audio worker's pipelines on the simulated audio system with the built driver installed:
//  - CPU time of one 10 ms turn of the source (microphone block in, resampling, echo
//    cancellation against the speakers' reference, an Opus packet every second block), with and
//    without echo cancellation;
//  - CPU time of one 10 ms turn of the receiver (a packet every second turn, jitter buffer,
//    decoding, drift-corrected playback into the bridge);
//  - the receiver over 10 simulated minutes of a sender whose clock runs 500 ppm fast or slow:
//    underruns (a bridge cycle finding less than 10 ms queued once playout runs) and the delay
//    held between the network and the bridge (jitter buffer + playback queue + output ring),
//    against the target delay, and the mean playback ratio. Simulated time: it runs in seconds.
#include "gui/audio/AudioBackend.h"
#include "gui/audio/AudioClock.h"
#include "gui/audio/AudioPipelines.h"
#include "gui/audio/ReferenceCapture.h"
#include "gui/audio/VoiceProcessor.h"
#include "gui/audio/session/SessionText.h"
#include "gui/audio/sys/CaptureAuthorization.h"
#include "standin/audio/HostClock.h"
#include "standin/audio/SimulatedAudioSystem.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace sys = brimlock::audio::sys;
using brimlock::audio::AudioPipelines;
using brimlock::standin::HostClock;
using brimlock::standin::SimulatedAudioSystem;

constexpr const char *kBridgeUid = "app.tolvane.audio-bridge";

// Keeps the reference packets for the echo loop; everything else is dropped.
struct Events final : brimlock::audio::IAudioPipelineEvents
{
  void voiceEncoded(const QByteArray &, std::uint32_t, std::uint64_t, std::uint64_t) override { ++voice; }
  void referenceEncoded(const QByteArray &packet, std::uint32_t timestamp, std::uint64_t capturedAt,
                        const QString &) override
  {
    references.push_back({packet, timestamp, capturedAt});
  }
  void statusChanged(brimlock::audio::AudioRole, brimlock::audio::AudioStatus status,
                     brimlock::audio::AudioError error) override
  {
    if (status == brimlock::audio::AudioStatus::Idle) {
      failure = brimlock::audio::toText(error);
    }
  }
  void levelChanged(double) override {}
  void sourceMuted(std::uint32_t) override {}

  struct Reference
  {
    QByteArray packet;
    std::uint32_t timestamp;
    std::uint64_t capturedAt;
  };
  std::vector<Reference> references;
  std::size_t voice = 0;
  QString failure;
};

// A fresh audio system: a microphone, speakers and the driver.
struct System
{
  System()
  {
    SimulatedAudioSystem::reset();
    SimulatedAudioSystem::setMicrophonePermission(sys::AVAuthorizationStatus::Authorized);
    microphone = SimulatedAudioSystem::addDevice({"mic",
                                                  "Microphone",
                                                  1,
                                                  SimulatedAudioSystem::floatFormat(48000.0, 1),
                                                  0,
                                                  {},
                                                  sys::kAudioDeviceTransportTypeBuiltIn});
    speakers = SimulatedAudioSystem::addDevice({"speakers",
                                                "Speakers",
                                                0,
                                                {},
                                                1,
                                                SimulatedAudioSystem::floatFormat(48000.0, 2),
                                                sys::kAudioDeviceTransportTypeBuiltIn});
    SimulatedAudioSystem::setDefaultOutputDevice(speakers);
    SimulatedAudioSystem::installDriver({TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST});
    bridge = SimulatedAudioSystem::deviceByUid(kBridgeUid);
  }
  ~System() { SimulatedAudioSystem::reset(); }

  SimulatedAudioSystem::ObjectID microphone = 0;
  SimulatedAudioSystem::ObjectID speakers = 0;
  SimulatedAudioSystem::ObjectID bridge = 0;
};

std::unique_ptr<AudioPipelines> makePipelines(Events &events,
                                              brimlock::audio::VoiceProcessor **processor = nullptr)
{
  auto voice = std::make_unique<brimlock::audio::VoiceProcessor>();
  if (processor != nullptr) {
    *processor = voice.get();
  }
  return std::make_unique<AudioPipelines>(brimlock::audio::createAudioBackend(),
                                          brimlock::audio::createReferenceCapture(), std::move(voice),
                                          events);
}

std::vector<unsigned char> bytesOf(const std::vector<float> &samples)
{
  std::vector<unsigned char> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// Speech-like test sound: two tones with a slow swell.
std::vector<float> sound(std::size_t start, std::size_t count, std::size_t channels, double gain)
{
  std::vector<float> samples(count * channels);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(start + i) / 48000.0;
    const double value = gain * (0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t)) *
                         (std::sin(2 * M_PI * 220.0 * t) + 0.5 * std::sin(2 * M_PI * 1250.0 * t)) / 1.5;
    for (std::size_t c = 0; c < channels; ++c) {
      samples[i * channels + c] = static_cast<float>(value);
    }
  }
  return samples;
}

// One 10 ms turn of the source; with echo, the speakers play at the same moment and their
// reference packets come straight back, as a local session's.
void sourceTurn(benchmark::State &state)
{
  const bool echo = state.range(0) != 0;
  System system;
  Events events;
  auto pipelines = makePipelines(events);
  if (echo) {
    pipelines->setReferenceSession("local-1");
    pipelines->startReference("speakers", "local-1");
  }
  pipelines->startSource("mic", echo, 1, false);
  std::size_t position = 0;
  std::size_t returned = 0;
  bool clockSent = false;
  for (auto _ : state) {
    const std::uint64_t ticks = HostClock::now();
    const std::vector<float> far = sound(position, 480, 2, 0.5);
    std::vector<float> nearBlock = sound(position, 480, 1, 0.2);
    position += 480;
    state.PauseTiming();
    if (echo) {
      SimulatedAudioSystem::play(system.speakers, 480, far);
      HostClock::set(ticks);
    }
    state.ResumeTiming();
    SimulatedAudioSystem::capture(system.microphone, 480, bytesOf(nearBlock));
    pipelines->turn(brimlock::audio::audioNowNs());
    for (; returned < events.references.size(); ++returned) {
      const Events::Reference &r = events.references[returned];
      if (!clockSent) {
        pipelines->referenceClock("local-1", r.timestamp, r.capturedAt, 0);
        clockSent = true;
      }
      pipelines->receiveReference("local-1", r.packet, r.timestamp);
    }
  }
  if (!events.failure.isEmpty()) {
    state.SkipWithError(events.failure.toStdString().c_str());
  }
  state.counters["packets"] = static_cast<double>(events.voice);
}
BENCHMARK(sourceTurn)->ArgName("echo")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::vector<QByteArray> encodedSound(std::size_t packets)
{
  brimlock::audio::VoiceProcessor encoder;
  std::vector<QByteArray> encoded;
  for (std::size_t k = 0; k < packets; ++k) {
    const auto packet = encoder.encode(sound(k * 960, 960, 1, 0.5));
    encoded.emplace_back(reinterpret_cast<const char *>(packet.data()), static_cast<int>(packet.size()));
  }
  return encoded;
}

// One 10 ms turn of the receiver with its bridge cycle; a packet arrives every second turn.
void receiverTurn(benchmark::State &state)
{
  System system;
  Events events;
  auto pipelines = makePipelines(events);
  pipelines->startReceiver("session", kBridgeUid);
  const std::vector<QByteArray> packets = encodedSound(500);
  std::uint32_t turn = 0;
  for (auto _ : state) {
    if (turn % 2 == 0) {
      pipelines->receiveVoice("session", packets[(turn / 2) % packets.size()], turn / 2 * 960,
                              brimlock::audio::audioNowNs());
    }
    ++turn;
    pipelines->turn(brimlock::audio::audioNowNs());
    SimulatedAudioSystem::play(system.bridge, 480);
  }
  if (!events.failure.isEmpty()) {
    state.SkipWithError(events.failure.toStdString().c_str());
  }
}
BENCHMARK(receiverTurn)->Unit(benchmark::kMicrosecond);

// Ten simulated minutes of a sender whose clock is off by range(0) ppm.
void receiverDrift(benchmark::State &state)
{
  const double ppm = static_cast<double>(state.range(0));
  constexpr std::size_t kTurns = 60'000;
  // The delay is judged once the controller has settled.
  constexpr std::size_t kSettled = 3'000;
  const std::vector<QByteArray> packets = encodedSound(500);
  for (auto _ : state) {
    System system;
    Events events;
    auto pipelines = makePipelines(events);
    pipelines->startReceiver("session", kBridgeUid);
    const std::uint64_t start = brimlock::audio::audioNowNs();
    // The sender's 20 ms, on this computer's clock.
    const double period = 20'000'000.0 / (1.0 + ppm * 1e-6);
    std::uint32_t sent = 0;
    std::size_t underruns = 0;
    bool playing = false;
    double minDelay = 1e9;
    double maxDelay = 0;
    double minTarget = 1e9;
    double maxTarget = 0;
    double ratioSum = 0;
    for (std::size_t turn = 0; turn < kTurns; ++turn) {
      const std::uint64_t now = brimlock::audio::audioNowNs();
      while (static_cast<double>(now - start) >= static_cast<double>(sent) * period) {
        pipelines->receiveVoice("session", packets[sent % packets.size()], sent * 960, now);
        ++sent;
      }
      pipelines->turn(now);
      const AudioPipelines::ReceiverLevel level = pipelines->receiverLevel();
      playing = playing || level.output > 0;
      if (playing && level.output < 480) {
        ++underruns;
      }
      if (turn >= kSettled) {
        const double delayMs = static_cast<double>(level.packets * 960 + level.queued + level.output) / 48.0;
        minDelay = std::min(minDelay, delayMs);
        maxDelay = std::max(maxDelay, delayMs);
        const double targetMs = static_cast<double>(level.targetDelayNs) / 1e6;
        minTarget = std::min(minTarget, targetMs);
        maxTarget = std::max(maxTarget, targetMs);
        ratioSum += level.ratio;
      }
      SimulatedAudioSystem::play(system.bridge, 480);
    }
    if (!events.failure.isEmpty()) {
      state.SkipWithError(events.failure.toStdString().c_str());
      return;
    }
    state.counters["underruns"] = static_cast<double>(underruns);
    state.counters["delay_min_ms"] = minDelay;
    state.counters["delay_max_ms"] = maxDelay;
    state.counters["target_min_ms"] = minTarget;
    state.counters["target_max_ms"] = maxTarget;
    // The playback ratio settled on: the drift it makes up.
    state.counters["mean_ratio"] = ratioSum / static_cast<double>(kTurns - kSettled);
  }
}
BENCHMARK(receiverDrift)->ArgName("ppm")->Arg(500)->Arg(-500)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
