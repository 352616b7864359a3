// The audio worker's pipelines, turn by turn on the simulated audio system: the microphone
// becomes 20 ms voice packets on the 960-sample grid (also when blocks are lost), the speakers'
// sound becomes 5 ms reference packets that the echo canceller finds again, and received voice
// reaches the driver's bridge through the jitter buffer, also from a sender that moved its grid.

#include "gui/audio/AudioPipelines.h"
#include "AudioSystemFixture.h"
#include "gui/audio/AudioBackend.h"
#include "gui/audio/AudioClock.h"
#include "gui/audio/ReferenceCapture.h"
#include "gui/audio/VoiceProcessor.h"
#include "gui/audio/sys/CaptureAuthorization.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace audio_test {
namespace {

using brimlock::audio::AudioError;
using brimlock::audio::audioNowNs;
using brimlock::audio::AudioPipelines;
using brimlock::audio::AudioRole;
using brimlock::audio::AudioStatus;
using brimlock::audio::IAudioPipelineEvents;
using brimlock::audio::VoiceProcessor;
using Status = std::tuple<AudioRole, AudioStatus, AudioError>;

constexpr std::uint64_t kMs = 1'000'000;

struct Voice
{
  QByteArray packet;
  std::uint32_t timestamp;
  std::uint64_t capturedAt;
  std::uint64_t generation;
};

struct ReferencePacket
{
  QByteArray packet;
  std::uint32_t timestamp;
  std::uint64_t capturedAt;
  QString sessionId;
};

struct Recorder final : IAudioPipelineEvents
{
  void voiceEncoded(const QByteArray &packet, std::uint32_t timestamp, std::uint64_t capturedAt,
                    std::uint64_t generation) override
  {
    voice.push_back({packet, timestamp, capturedAt, generation});
  }
  void referenceEncoded(const QByteArray &packet, std::uint32_t timestamp, std::uint64_t capturedAt,
                        const QString &sessionId) override
  {
    references.push_back({packet, timestamp, capturedAt, sessionId});
  }
  void statusChanged(AudioRole role, AudioStatus status, AudioError error) override
  {
    statuses.emplace_back(role, status, error);
  }
  void levelChanged(double level) override { levels.push_back(level); }
  void sourceMuted(std::uint32_t nextTimestamp) override { muted.push_back(nextTimestamp); }

  bool has(const Status &status) const
  {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  }

  std::vector<Voice> voice;
  std::vector<ReferencePacket> references;
  std::vector<Status> statuses;
  std::vector<double> levels;
  std::vector<std::uint32_t> muted;
};

// A 440 Hz tone of amplitude 0.5, continuous from one call to the next.
class Tone
{
public:
  std::vector<float> next(std::size_t count, std::size_t channels = 1)
  {
    std::vector<float> samples(count * channels);
    for (std::size_t i = 0; i < count; ++i, ++m_index) {
      const auto value =
          static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(m_index) / 48000.0));
      for (std::size_t c = 0; c < channels; ++c) {
        samples[i * channels + c] = value;
      }
    }
    return samples;
  }

private:
  std::size_t m_index = 0;
};

double rms(const std::vector<float> &samples, std::size_t from, std::size_t to)
{
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    sum += static_cast<double>(samples[i]) * samples[i];
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The longest run of (near) silence: a tone crosses zero in a sample or two, a gap in the
// playback lasts far longer.
std::size_t longestSilence(const std::vector<float> &samples, std::size_t from)
{
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = from; i < samples.size(); ++i) {
    run = std::abs(samples[i]) < 0.005f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The largest jump of the tone's phase between neighbouring 10 ms windows, in radians: audio
// dropped or repeated in the middle of playback shows as a jump, a steady stream does not.
double largestPhaseJump(const std::vector<float> &samples, std::size_t from, std::size_t to)
{
  double largest = 0;
  double previous = 0;
  for (std::size_t w = from; w + 480 <= to; w += 480) {
    double re = 0;
    double im = 0;
    for (std::size_t i = w; i < w + 480; ++i) {
      const double angle = 2.0 * M_PI * 440.0 * static_cast<double>(i) / 48000.0;
      re += samples[i] * std::cos(angle);
      im += samples[i] * std::sin(angle);
    }
    const double phase = std::atan2(im, re);
    if (w != from) {
      largest = std::max(largest, std::abs(std::remainder(phase - previous, 2.0 * M_PI)));
    }
    previous = phase;
  }
  return largest;
}

class Pipelines : public AudioSystemTest
{
protected:
  Pipelines() { SimulatedAudioSystem::setMicrophonePermission(sys::AVAuthorizationStatus::Authorized); }

  void turn() { pipelines.turn(audioNowNs()); }

  // One 10 ms block of the built-in microphone; the clock moves on by 10 ms.
  void speak(const std::vector<float> &block)
  {
    SimulatedAudioSystem::capture(microphone, 480, bytesOf(block));
  }

  // A tone encoded into 20 ms voice packets, as a sender makes them.
  static std::vector<QByteArray> encodedTone(int packets)
  {
    VoiceProcessor encoder;
    Tone tone;
    std::vector<QByteArray> encoded;
    for (int i = 0; i < packets; ++i) {
      const std::vector<std::uint8_t> packet = encoder.encode(tone.next(960));
      encoded.emplace_back(reinterpret_cast<const char *>(packet.data()), static_cast<int>(packet.size()));
    }
    return encoded;
  }

  std::vector<std::uint32_t> voiceTimestamps() const
  {
    std::vector<std::uint32_t> timestamps;
    for (const Voice &v : events.voice) {
      timestamps.push_back(v.timestamp);
    }
    return timestamps;
  }

  // Plays a stream of received voice into the bridge for `cycles` 10 ms cycles: before cycle k,
  // deliver(k) may hand packets to the receiver. Returns what the bridge played.
  std::vector<float> playReceived(int cycles, const std::function<void(int)> &deliver)
  {
    std::vector<float> played;
    for (int k = 0; k < cycles; ++k) {
      deliver(k);
      turn();
      const std::vector<float> out = SimulatedAudioSystem::play(bridge, 480);
      played.insert(played.end(), out.begin(), out.end());
    }
    return played;
  }

  Recorder events;
  AudioPipelines pipelines{brimlock::audio::createAudioBackend(), brimlock::audio::createReferenceCapture(),
                           std::make_unique<VoiceProcessor>(), events};
};

// --- Source ---

TEST_F(Pipelines, theMicrophoneBecomesTwentyMillisecondPacketsOnTheGrid)
{
  struct Case
  {
    const char *name;
    const char *uid;
    std::uint32_t framesPer10Ms;
    bool int16Stereo;
  };
  for (const Case &c : {Case{"48 kHz float mono", "BuiltInMicrophoneDevice", 480, false},
                        Case{"44.1 kHz 16-bit stereo", "AppleUSBAudioEngine:Headset", 441, true}}) {
    SCOPED_TRACE(c.name);
    events = Recorder();
    const SimulatedAudioSystem::ObjectID device = SimulatedAudioSystem::deviceByUid(c.uid);
    pipelines.startSource(c.uid, false, 7, false);
    ASSERT_EQ(events.statuses,
              std::vector<Status>({{AudioRole::Source, AudioStatus::Starting, AudioError::None}}));

    Tone tone;
    std::vector<std::uint64_t> blockTimes;
    for (int block = 0; block < 10; ++block) {
      blockTimes.push_back(nanoseconds(HostClock::now()));
      const std::vector<float> samples = tone.next(c.framesPer10Ms, c.int16Stereo ? 2 : 1);
      if (c.int16Stereo) {
        std::vector<std::int16_t> pcm;
        for (float s : samples) {
          pcm.push_back(static_cast<std::int16_t>(std::lround(s * 32767.0f)));
        }
        SimulatedAudioSystem::capture(device, c.framesPer10Ms, bytesOf(pcm));
      } else {
        SimulatedAudioSystem::capture(device, c.framesPer10Ms, bytesOf(samples));
      }
      turn();
    }
    const std::uint32_t base = events.voice.empty() ? 0 : events.voice.front().timestamp;
    ASSERT_EQ(events.voice.size(), 5u);
    VoiceProcessor decoder;
    std::vector<float> decoded(960);
    for (std::size_t k = 0; k < events.voice.size(); ++k) {
      const Voice &v = events.voice[k];
      EXPECT_EQ(v.timestamp, base + 960 * k);
      EXPECT_EQ(v.generation, 7u);
      EXPECT_NEAR(static_cast<double>(v.capturedAt), static_cast<double>(blockTimes[2 * k]), 1000.0);
      // One Opus packet of 20 ms.
      EXPECT_EQ(opus_packet_get_nb_samples(reinterpret_cast<const unsigned char *>(v.packet.constData()),
                                           v.packet.size(), 48000),
                960);
      ASSERT_TRUE(decoder.decode(std::span(reinterpret_cast<const std::uint8_t *>(v.packet.constData()),
                                           static_cast<std::size_t>(v.packet.size())),
                                 decoded, false));
    }
    // The last frame carries the tone at its level.
    EXPECT_NEAR(rms(decoded, 0, 960), 0.5 / std::sqrt(2.0), 0.08);
    EXPECT_EQ(base % 960, 0u);
    pipelines.reset();
  }
}

TEST_F(Pipelines, aGapInMidFrameDoesNotMoveTheGrid)
{
  pipelines.startSource("BuiltInMicrophoneDevice", false, 1, false);
  Tone tone;
  speak(tone.next(480));
  turn();
  // 5 ms of lost audio: the queued half frame no longer lines up and is abandoned.
  HostClock::advance(5 * kTicksPerMs);
  for (int block = 0; block < 9; ++block) {
    speak(tone.next(480));
    turn();
  }
  // The block after the gap would have started a packet 480 off the grid: it goes too.
  EXPECT_EQ(voiceTimestamps(), std::vector<std::uint32_t>({960, 1920, 2880, 3840}));
}

TEST_F(Pipelines, aMuteKeepsTheGridAndTellsWhereTheSourceGoesOn)
{
  pipelines.startSource("BuiltInMicrophoneDevice", false, 1, false);
  Tone tone;
  for (int block = 0; block < 3; ++block) {
    speak(tone.next(480));
    turn();
  }
  pipelines.muteSource();
  ASSERT_EQ(events.muted, std::vector<std::uint32_t>({1920}));
  speak(tone.next(480));
  turn();
  EXPECT_EQ(voiceTimestamps(), std::vector<std::uint32_t>({0}));

  pipelines.startSource("BuiltInMicrophoneDevice", false, 2, false);
  for (int block = 0; block < 2; ++block) {
    speak(tone.next(480));
    turn();
  }
  ASSERT_EQ(events.voice.size(), 2u);
  EXPECT_EQ(events.voice.back().timestamp, 1920u);
  EXPECT_EQ(events.voice.back().generation, 2u);

  // A start while a later mute is pending takes the generation and opens nothing.
  pipelines.startSource("BuiltInMicrophoneDevice", false, 3, true);
  speak(tone.next(480));
  speak(tone.next(480));
  turn();
  EXPECT_EQ(events.voice.size(), 2u);
}

TEST_F(Pipelines, aSourceThatCannotGoOnStopsWithItsReason)
{
  struct Case
  {
    const char *name;
    std::function<void()> run;
    AudioError error;
  };
  const std::vector<Case> cases = {
      {"a 22.05 kHz microphone",
       [this] {
         SimulatedAudioSystem::DeviceSpec spec;
         spec.uid = "SlowMicrophone";
         spec.inputStreams = 1;
         spec.inputFormat = SimulatedAudioSystem::floatFormat(22050.0, 1);
         const auto device = SimulatedAudioSystem::addDevice(spec);
         pipelines.startSource("SlowMicrophone", false, 1, false);
         SimulatedAudioSystem::capture(device, 220, bytesOf(std::vector<float>(220, 0.1f)));
         turn();
       },
       AudioError::InputFormatUnsupported},
      {"no block for 251 ms",
       [this] {
         pipelines.startSource("BuiltInMicrophoneDevice", false, 1, false);
         speak(std::vector<float>(480, 0.1f));
         turn();
         HostClock::advance(251 * kTicksPerMs);
         turn();
       },
       AudioError::InputUnavailable},
      {"echo cancellation without any reference for 15 s",
       [this] {
         pipelines.startSource("BuiltInMicrophoneDevice", true, 1, false);
         for (int block = 0; block < 1510; ++block) {
           speak(std::vector<float>(480, 0.1f));
           turn();
         }
         EXPECT_TRUE(events.voice.empty());
       },
       AudioError::ReferenceUnavailable},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    events = Recorder();
    c.run();
    ASSERT_FALSE(events.statuses.empty());
    EXPECT_EQ(events.statuses.back(), Status(AudioRole::Source, AudioStatus::Idle, c.error));
    EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone), 0u);
    pipelines.reset();
  }
}

// --- Reference ---

TEST_F(Pipelines, theSpeakersSoundBecomesFiveMillisecondReferencePackets)
{
  pipelines.startReference("BuiltInSpeakerDevice", "session-a");
  ASSERT_EQ(events.statuses,
            std::vector<Status>({{AudioRole::Reference, AudioStatus::Sharing, AudioError::None}}));
  Tone tone;
  std::vector<float> played;
  const std::uint64_t start = nanoseconds(HostClock::now());
  for (int cycle = 0; cycle < 4; ++cycle) {
    const std::vector<float> block = tone.next(480, 2);
    played.insert(played.end(), block.begin(), block.end());
    SimulatedAudioSystem::play(speakers, 480, block);
    turn();
  }
  ASSERT_EQ(events.references.size(), 8u);
  for (std::size_t k = 0; k < events.references.size(); ++k) {
    const ReferencePacket &p = events.references[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(p.sessionId, "session-a");
    ASSERT_EQ(p.packet.size(), 960);
    EXPECT_NEAR(static_cast<double>(p.capturedAt), static_cast<double>(start + k * 5 * kMs), 1000.0);
    const std::uint64_t t = p.capturedAt;
    EXPECT_EQ(p.timestamp, static_cast<std::uint32_t>((t / 1'000'000'000) * 48000 +
                                                      (t % 1'000'000'000) * 48000 / 1'000'000'000));
    if (k > 0) {
      EXPECT_EQ(p.timestamp - events.references[k - 1].timestamp, 240u);
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(p.packet.constData());
    for (std::size_t i = 0; i < 480; i += 37) {
      const auto value = static_cast<std::int16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
      EXPECT_NEAR(value, std::lround(played[k * 480 + i] * 32767.0f), 2) << i;
    }
  }
}

TEST_F(Pipelines, aCaptureStartedAgainSendsAgain)
{
  pipelines.startReference("BuiltInSpeakerDevice", "session-a");
  SimulatedAudioSystem::play(speakers, 480, Tone().next(480, 2));
  turn();
  ASSERT_EQ(events.references.size(), 2u);
  pipelines.reset();
  HostClock::advance(1000 * kTicksPerMs);

  pipelines.startReference("BuiltInSpeakerDevice", "session-b");
  SimulatedAudioSystem::play(speakers, 480, Tone().next(480, 2));
  turn();
  ASSERT_EQ(events.references.size(), 4u);
  EXPECT_EQ(events.references.back().sessionId, "session-b");
  EXPECT_FALSE(events.has({AudioRole::Reference, AudioStatus::Idle, AudioError::ReferenceUnavailable}));
}

// The speakers play while the microphone records: both devices run on one clock. The reference
// packets come straight back as a local session's, as the session layer hands them over.
class EchoLoop : public Pipelines
{
protected:
  void startLoop()
  {
    pipelines.setReferenceSession("local-1");
    pipelines.startReference("BuiltInSpeakerDevice", "local-1");
    pipelines.startSource("BuiltInMicrophoneDevice", true, 1, false);
  }

  // A reference peer's clock: how far it is ahead of this computer's, and what was measured.
  struct PeerClock
  {
    std::int64_t aheadNs = 0;
    std::int64_t measuredNs = 0;
  };

  // One 10 ms cycle; the reference packets whose capture time lies in a dropped window are lost.
  // With a peer's clock, the packets come as that peer's, each after its clock pair with the
  // offset measured.
  void cycle(
      const std::function<bool(std::uint64_t)> &dropped = [](std::uint64_t) { return false; },
      std::optional<PeerClock> peerClock = std::nullopt)
  {
    const std::uint64_t ticks = HostClock::now();
    const std::vector<float> far = m_far.next(480, 2);
    SimulatedAudioSystem::play(speakers, 480, far);
    HostClock::set(ticks);
    std::vector<float> nearBlock(480);
    for (std::size_t i = 0; i < 480; ++i) {
      nearBlock[i] = 0.3f * far[2 * i];
    }
    speak(nearBlock);
    const std::size_t before = m_returned;
    turn();
    for (; m_returned < events.references.size(); ++m_returned) {
      const ReferencePacket &p = events.references[m_returned];
      if (!m_clockSent || peerClock) {
        const PeerClock clock = peerClock.value_or(PeerClock{});
        pipelines.referenceClock("local-1", p.timestamp,
                                 p.capturedAt + static_cast<std::uint64_t>(clock.aheadNs), clock.measuredNs);
        m_clockSent = true;
      }
      if (!dropped(p.capturedAt)) {
        pipelines.receiveReference("local-1", p.packet, p.timestamp);
      }
    }
    static_cast<void>(before);
  }

  Tone m_far;
  std::size_t m_returned = 0;
  bool m_clockSent = false;
};

TEST_F(EchoLoop, blocksAreCancelledAgainstTheReferenceOfTheirMoment)
{
  startLoop();
  for (int k = 0; k < 30; ++k) {
    cycle();
  }
  // Blocks wait 40 ms for their reference; the first two have none before them.
  ASSERT_GE(events.voice.size(), 10u);
  for (std::size_t k = 1; k < events.voice.size(); ++k) {
    EXPECT_EQ(events.voice[k].timestamp - events.voice[k - 1].timestamp, 960u);
  }
  EXPECT_EQ(events.voice.front().timestamp % 960, 0u);
  EXPECT_FALSE(events.has({AudioRole::Source, AudioStatus::Idle, AudioError::ReferenceUnavailable}));
}

TEST_F(EchoLoop, aLostFirstBlockOfAFrameDoesNotMoveTheGrid)
{
  const std::uint64_t start = nanoseconds(HostClock::now());
  startLoop();
  // The reference for one block (from 100 to 110 ms) never arrives; the block captured 20 ms
  // later, the first of a frame, is lost.
  const auto hole = [start](std::uint64_t capturedAt) {
    return capturedAt >= start + 100 * kMs && capturedAt < start + 110 * kMs;
  };
  for (int k = 0; k < 40; ++k) {
    cycle(hole);
  }
  ASSERT_GE(events.voice.size(), 10u);
  for (const Voice &v : events.voice) {
    EXPECT_EQ(v.timestamp % 960, 0u) << v.timestamp;
  }
  // The frame of the lost block is missing; the next one follows on the grid.
  std::vector<std::uint32_t> gaps;
  for (std::size_t k = 1; k < events.voice.size(); ++k) {
    gaps.push_back(events.voice[k].timestamp - events.voice[k - 1].timestamp);
  }
  EXPECT_EQ(std::count(gaps.begin(), gaps.end(), 1920u), 1);
  EXPECT_FALSE(events.has({AudioRole::Source, AudioStatus::Idle, AudioError::ReferenceUnavailable}));
}

// A peer's reference can come only once the peer's user has accepted and the session has
// connected, which may take longer than the wait for it. The session is set again once it
// connects, and the wait starts again from there.
TEST_F(Pipelines, theWaitForAPeersReferenceStartsAgainWhenItsSessionIsSetAgain)
{
  const auto speakFor = [this](int blocks) {
    for (int block = 0; block < blocks; ++block) {
      speak(std::vector<float>(480, 0.1f));
      turn();
    }
  };
  const Status lost(AudioRole::Source, AudioStatus::Idle, AudioError::ReferenceUnavailable);
  pipelines.setReferenceSession("peer-1");
  pipelines.startSource("BuiltInMicrophoneDevice", true, 1, false);
  speakFor(1400);
  pipelines.setReferenceSession("peer-1");
  speakFor(1400);
  EXPECT_FALSE(events.has(lost));
  speakFor(110);
  EXPECT_TRUE(events.has(lost));
}

// The clock offset of a reference peer is measured once a second, each time with an error of
// its own. Measurements that wander by a few milliseconds leave the reference where it was, so
// that the echo canceller keeps what it learnt and no block lacks its reference; a move far
// beyond that is followed.
TEST_F(EchoLoop, theReferenceStaysInPlaceWhileTheMeasuredClockOffsetWanders)
{
  startLoop();
  const auto keep = [](std::uint64_t) { return false; };
  // The peer's clock is 3 s ahead, measured 1.5 ms too much or too little by turns.
  constexpr std::int64_t kAhead = 3'000'000'000;
  for (int k = 0; k < 60; ++k) {
    cycle(keep, PeerClock{kAhead, kAhead + (k % 2 == 0 ? 1'500'000 : -1'500'000)});
  }
  ASSERT_GE(events.voice.size(), 20u);
  for (std::size_t k = 1; k < events.voice.size(); ++k) {
    EXPECT_EQ(events.voice[k].timestamp - events.voice[k - 1].timestamp, 960u) << k;
  }
  EXPECT_FALSE(events.has({AudioRole::Source, AudioStatus::Idle, AudioError::ReferenceUnavailable}));

  // The offset measured now is a second short, which places the peer's reference a second in
  // the future: it is taken up, and no packet is of use any more.
  for (int k = 0;
       k < 60 && !events.has({AudioRole::Source, AudioStatus::Idle, AudioError::ReferenceUnavailable}); ++k) {
    cycle(keep, PeerClock{kAhead, kAhead - 1'000'000'000});
  }
  EXPECT_TRUE(events.has({AudioRole::Source, AudioStatus::Idle, AudioError::ReferenceUnavailable}));
}

// --- Receiver ---

TEST_F(Pipelines, receivedVoiceIsPlayedIntoTheBridge)
{
  pipelines.startReceiver("session-a", kBridgeUid);
  ASSERT_EQ(events.statuses,
            std::vector<Status>({{AudioRole::Receiver, AudioStatus::Receiving, AudioError::None}}));
  const std::vector<QByteArray> packets = encodedTone(50);
  const std::vector<float> played = playReceived(100, [&](int k) {
    if (k % 2 == 0) {
      pipelines.receiveVoice("session-a", packets[static_cast<std::size_t>(k / 2)],
                             static_cast<std::uint32_t>(k / 2 * 960), audioNowNs());
    }
  });
  // Playout starts 40 ms after the first packet (the initial jitter's delay).
  const auto first = std::find_if(played.begin(), played.end(), [](float s) { return std::abs(s) > 0.01f; });
  ASSERT_NE(first, played.end());
  const auto start = static_cast<std::size_t>(first - played.begin());
  EXPECT_GE(start, 40u * 48);
  EXPECT_LE(start, 60u * 48);
  EXPECT_NEAR(rms(played, 200 * 48, 900 * 48), 0.5 / std::sqrt(2.0), 0.08);
  EXPECT_LT(longestSilence(played, start), 4u);
  EXPECT_LT(largestPhaseJump(played, start + 4800, 950 * 48), 0.3);
  EXPECT_EQ(events.statuses.size(), 1u);
}

TEST_F(Pipelines, aSenderOffTheGridIsFollowedAndStalePacketsDoNotFillTheBuffer)
{
  struct Case
  {
    const char *name;
    // The timestamp of the packet sent as the k-th (20 ms apart); none when false.
    std::function<std::vector<std::uint32_t>(int)> timestamps;
  };
  const std::vector<Case> cases = {
      // A sender that lost the first block of a frame continues 480 off its old grid.
      {"the grid moves by 480",
       [](int k) {
         return std::vector<std::uint32_t>{static_cast<std::uint32_t>(k < 5 ? k * 960 : k * 960 + 480)};
       }},
      // Now and then a stray packet between two frames: it can never be played.
      {"stray packets between frames",
       [](int k) {
         std::vector<std::uint32_t> ts{static_cast<std::uint32_t>(k * 960)};
         if (k % 4 == 0) {
           ts.push_back(static_cast<std::uint32_t>(k * 960 + 1440));
         }
         return ts;
       }},
  };
  const std::vector<QByteArray> packets = encodedTone(100);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    events = Recorder();
    pipelines.startReceiver("session-a", kBridgeUid);
    const std::vector<float> played = playReceived(200, [&](int k) {
      if (k % 2 == 0) {
        for (std::uint32_t ts : c.timestamps(k / 2)) {
          pipelines.receiveVoice("session-a", packets[static_cast<std::size_t>(k / 2)], ts, audioNowNs());
        }
      }
    });
    EXPECT_EQ(events.statuses,
              std::vector<Status>({{AudioRole::Receiver, AudioStatus::Receiving, AudioError::None}}));
    // Still playing the tone at the end.
    EXPECT_GT(rms(played, 1700 * 48, 1950 * 48), 0.25);
    pipelines.reset();
  }
}

TEST_F(Pipelines, aSenderTooSlowForTheDriftControlIsStillPlayed)
{
  // 2 % slow: beyond the 0.2 % the playback ratio can take up, so playout keeps overtaking the
  // stream; it goes back to the stream each time instead of refusing every later packet.
  pipelines.startReceiver("session-a", kBridgeUid);
  const std::vector<QByteArray> packets = encodedTone(250);
  const std::uint64_t start = audioNowNs();
  std::size_t sent = 0;
  const std::vector<float> played = playReceived(500, [&](int) {
    while (sent < packets.size() && audioNowNs() - start >= sent * 20'400'000) {
      pipelines.receiveVoice("session-a", packets[sent], static_cast<std::uint32_t>(sent * 960),
                             audioNowNs());
      ++sent;
    }
  });
  EXPECT_EQ(events.statuses,
            std::vector<Status>({{AudioRole::Receiver, AudioStatus::Receiving, AudioError::None}}));
  EXPECT_GT(rms(played, 4500 * 48, 4990 * 48), 0.25);
}

TEST_F(Pipelines, aVanishedSenderIsReported)
{
  struct Case
  {
    const char *name;
    int packets;
    int silentCycles;
    bool reported;
  };
  const std::vector<QByteArray> packets = encodedTone(10);
  for (const Case &c :
       {Case{"a 240 ms pause", 10, 24, false}, Case{"a 260 ms pause", 10, 26, true},
        Case{"nothing for 15 s", 0, 1499, false}, Case{"nothing for 15.01 s", 0, 1502, true}}) {
    SCOPED_TRACE(c.name);
    events = Recorder();
    pipelines.startReceiver("session-a", kBridgeUid);
    playReceived(c.packets * 2, [&](int k) {
      if (k % 2 == 0) {
        pipelines.receiveVoice("session-a", packets[static_cast<std::size_t>(k / 2)],
                               static_cast<std::uint32_t>(k / 2 * 960), audioNowNs());
      }
    });
    playReceived(c.silentCycles, [](int) {});
    EXPECT_EQ(events.has({AudioRole::Receiver, AudioStatus::Idle, AudioError::PeerUnavailable}), c.reported);
    pipelines.reset();
  }
}

TEST_F(Pipelines, theSourceAndTheReferenceLeaveTheReceiversPlaybackAlone)
{
  pipelines.startReceiver("session-a", kBridgeUid);
  const std::vector<QByteArray> packets = encodedTone(60);
  const std::vector<float> played = playReceived(120, [&](int k) {
    if (k % 2 == 0) {
      pipelines.receiveVoice("session-a", packets[static_cast<std::size_t>(k / 2)],
                             static_cast<std::uint32_t>(k / 2 * 960), audioNowNs());
    }
    // The same computer starts, mutes and restarts its microphone and its speaker capture.
    if (k == 30) {
      pipelines.startSource("BuiltInMicrophoneDevice", false, 1, false);
      pipelines.startReference("BuiltInSpeakerDevice", "session-b");
    }
    if (k == 50) {
      pipelines.muteSource();
    }
    if (k == 70) {
      pipelines.startSource("BuiltInMicrophoneDevice", false, 2, false);
    }
  });
  const auto first = std::find_if(played.begin(), played.end(), [](float s) { return std::abs(s) > 0.01f; });
  ASSERT_NE(first, played.end());
  const auto start = static_cast<std::size_t>(first - played.begin());
  EXPECT_LT(longestSilence(played, start), 4u);
  // Nothing queued for playback was thrown away on the way.
  EXPECT_LT(largestPhaseJump(played, start + 4800, 1150 * 48), 0.3);
}

} // namespace
} // namespace audio_test
