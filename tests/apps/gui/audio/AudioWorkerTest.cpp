// The audio worker's thread on the simulated audio system: commands run in order and the control
// commands survive a flood of media commands, the source's mute against a queued start, the
// packets it exchanges with a media session through the session's rings (a full ring drops
// them), status and level reports sent only when they change, and this computer's own echo
// reference looped back on the worker, and the thread's time-critical scheduling.

#include "gui/audio/AudioWorker.h"
#include "AudioSystemFixture.h"
#include "gui/audio/AudioClock.h"
#include "gui/audio/sys/CaptureAuthorization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace audio_test {
namespace {

using brimlock::audio::AudioError;
using brimlock::audio::AudioRole;
using brimlock::audio::AudioStatus;
using brimlock::audio::AudioWorker;
using brimlock::audio::MediaPacket;
using brimlock::audio::MediaPacketRing;
using brimlock::audio::MediaRings;
using Status = std::tuple<AudioRole, AudioStatus, AudioError>;

struct Packet
{
  quint32 timestamp;
  quint64 generation;
};

// What the worker reported, recorded on its own thread, and what it wrote into the rings of the
// media session "session-a" (which the test reads as the session's streaming threads would).
class Reports
{
public:
  explicit Reports(AudioWorker &worker)
  {
    QObject::connect(
        &worker, &AudioWorker::statusChanged, &worker,
        [this](AudioRole role, AudioStatus status, AudioError error) {
          add([&] { statuses.emplace_back(role, status, error); });
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &AudioWorker::levelChanged, &worker,
        [this](double level) { add([&] { levels.push_back(level); }); }, Qt::DirectConnection);
    QObject::connect(
        &worker, &AudioWorker::sourceMuted, &worker,
        [this](quint32 next) { add([&] { muted.push_back(next); }); }, Qt::DirectConnection);
  }

  // Waits (up to 10 s) until the condition holds on the reports; false on time-out.
  bool waitFor(const std::function<bool()> &condition)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::unique_lock lock(m_mutex);
    for (;;) {
      takeFromRings();
      if (condition()) {
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      m_changed.wait_for(lock, std::chrono::milliseconds(1));
    }
  }

  template <typename T> T read(const std::function<T()> &get)
  {
    std::lock_guard lock(m_mutex);
    takeFromRings();
    return get();
  }

  bool has(const Status &status)
  {
    return read<bool>([&] { return std::find(statuses.begin(), statuses.end(), status) != statuses.end(); });
  }

  std::vector<Status> statuses;
  std::vector<double> levels;
  std::vector<Packet> voice;
  std::vector<quint32> muted;
  std::size_t references = 0;
  // The session's rings: the worker writes the first two, the test the others.
  const MediaRings rings{std::make_shared<MediaPacketRing>(), std::make_shared<MediaPacketRing>(),
                         std::make_shared<MediaPacketRing>(), std::make_shared<MediaPacketRing>()};
  // While set, nothing is taken from the rings the worker writes, as from a stalled session.
  bool stalled = false;

private:
  // Under the lock.
  void takeFromRings()
  {
    if (stalled) {
      return;
    }
    rings.voiceOut->popEach(MediaPacketRing::kCapacity, [this](const MediaPacket &packet) {
      voice.push_back({packet.timestamp, packet.generation});
    });
    references += rings.referenceOut->popEach(MediaPacketRing::kCapacity, [](const MediaPacket &) {});
  }

  void add(const std::function<void()> &change)
  {
    {
      std::lock_guard lock(m_mutex);
      change();
    }
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
};

class Worker : public AudioSystemTest
{
protected:
  Worker()
  {
    SimulatedAudioSystem::setMicrophonePermission(sys::AVAuthorizationStatus::Authorized);
    worker->connectMedia("session-a", reports.rings);
  }
  // The thread ends before the reports it writes go.
  ~Worker() override { worker.reset(); }

  // 10 ms blocks of the microphone at this amplitude.
  void speak(int blocks, float amplitude = 0.5f)
  {
    std::vector<float> block(480);
    for (int b = 0; b < blocks; ++b) {
      for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] =
            amplitude *
            static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 48000.0 + M_PI / 2.0));
      }
      SimulatedAudioSystem::capture(microphone, 480, bytesOf(block));
    }
  }

  // Returns once the worker has run a whole turn after this call: everything captured or posted
  // before it has been handled. Two probes, each answered by a status: the second one runs in a
  // later turn than the first, so the first one's turn has ended.
  void settle()
  {
    for (int probe = 0; probe < 2; ++probe) {
      const std::size_t before = reports.read<std::size_t>([&] { return reports.statuses.size(); });
      worker->startReceiver("probe", "NoSuchOutput");
      ASSERT_TRUE(reports.waitFor([&] { return reports.statuses.size() > before; }));
    }
  }

  // The microphone is open: what it captures from now on reaches the worker.
  void waitForSourceStart()
  {
    ASSERT_TRUE(reports.waitFor([&] {
      return std::find(reports.statuses.begin(), reports.statuses.end(),
                       Status(AudioRole::Source, AudioStatus::Starting, AudioError::None)) !=
             reports.statuses.end();
    }));
  }

  std::size_t voiceCount()
  {
    return reports.read<std::size_t>([&] { return reports.voice.size(); });
  }

  std::unique_ptr<AudioWorker> worker = std::make_unique<AudioWorker>();
  Reports reports{*worker};
};

TEST_F(Worker, runsCommandsInOrderAndReportsEachPipeline)
{
  worker->startSource("BuiltInMicrophoneDevice", false, 1);
  worker->startReceiver("session-a", kBridgeUid);
  worker->startReference("BuiltInSpeakerDevice", "session-a");
  worker->startReceiver("session-b", kBridgeUid);
  worker->stopAudio();
  worker->startSource("NoSuchMicrophone", false, 2);
  ASSERT_TRUE(reports.waitFor([&] { return reports.statuses.size() >= 1; }));
  settle();

  // The stop may have come before or after the first commands ran; what follows it always runs.
  const auto statuses = reports.read<std::vector<Status>>([&] { return reports.statuses; });
  const std::vector<Status> started = {{AudioRole::Source, AudioStatus::Starting, AudioError::None},
                                       {AudioRole::Receiver, AudioStatus::Receiving, AudioError::None},
                                       {AudioRole::Reference, AudioStatus::Sharing, AudioError::None},
                                       {AudioRole::Receiver, AudioStatus::Idle, AudioError::ReceiverBusy}};
  std::size_t next = 0;
  while (next < started.size() && statuses[next] == started[next]) {
    ++next;
  }
  ASSERT_LT(next, statuses.size());
  EXPECT_EQ(statuses[next], Status(AudioRole::Source, AudioStatus::Idle, AudioError::InputUnavailable));
}

// Audio work is time-critical on the platform; so is the worker's thread, where the process may
// have it, so that a busy computer does not hold the pipelines back past their deadlines.
TEST_F(Worker, runsItsPipelinesOnATimeCriticalThread)
{
  if (::geteuid() != 0) {
    GTEST_SKIP() << "real-time scheduling needs root";
  }
  int policy = -1;
  std::mutex mutex;
  QObject::connect(
      worker.get(), &AudioWorker::statusChanged, worker.get(),
      [&] {
        std::lock_guard lock(mutex);
        policy = ::sched_getscheduler(0);
      },
      Qt::DirectConnection);
  settle();
  std::lock_guard lock(mutex);
  EXPECT_EQ(policy, SCHED_RR);
}

TEST_F(Worker, stopFollowedByAStartRunsTheStartAfterTheReset)
{
  worker->startSource("BuiltInMicrophoneDevice", false, 1);
  ASSERT_TRUE(reports.waitFor([&] { return !reports.statuses.empty(); }));
  worker->stopAudio();
  worker->connectMedia("session-a", reports.rings);
  worker->startSource("BuiltInMicrophoneDevice", false, 2);
  ASSERT_TRUE(reports.waitFor([&] { return reports.statuses.size() >= 2; }));
  speak(4);
  ASSERT_TRUE(reports.waitFor([&] { return reports.voice.size() >= 2; }));
  EXPECT_EQ(reports.read<quint64>([&] { return reports.voice.back().generation; }), 2u);
}

TEST_F(Worker, controlCommandsSurviveAFloodOfMediaCommands)
{
  worker->startSource("BuiltInMicrophoneDevice", false, 1);
  for (quint32 i = 0; i < 500; ++i) {
    worker->referenceClock("session-a", i * 240, 1'000'000'000 + i * 5'000'000ULL, 0);
    if (i == 250) {
      worker->setReferenceSession("session-a");
    }
  }
  worker->startReceiver("session-a", kBridgeUid);
  worker->muteReceiver("session-a", true, 0);
  settle();
  EXPECT_TRUE(reports.has({AudioRole::Source, AudioStatus::Starting, AudioError::None}));
  EXPECT_TRUE(reports.has({AudioRole::Receiver, AudioStatus::Receiving, AudioError::None}));
}

// What a connected session receives is played: packets every 20 ms keep the receiver going past
// the 250 ms after which a silent sender counts as gone. Once the session is disconnected, its
// packets no longer reach the worker.
TEST_F(Worker, aConnectedSessionsReceivedVoiceReachesTheReceiverUntilDisconnected)
{
  worker->startReceiver("session-a", kBridgeUid);
  ASSERT_TRUE(reports.waitFor([&] {
    return std::find(reports.statuses.begin(), reports.statuses.end(),
                     Status(AudioRole::Receiver, AudioStatus::Receiving, AudioError::None)) !=
           reports.statuses.end();
  }));
  const auto receive = [&](quint32 timestamp) {
    MediaPacket *slot = reports.rings.voiceIn->freeSlot();
    ASSERT_NE(slot, nullptr);
    slot->size = 3;
    slot->timestamp = timestamp;
    slot->timeNs = brimlock::audio::audioNowNs();
    reports.rings.voiceIn->publish();
  };
  for (quint32 i = 0; i < 20; ++i) {
    receive(i * 960);
    settle();
    HostClock::advance(20 * kTicksPerMs);
  }
  settle();
  EXPECT_FALSE(reports.has({AudioRole::Receiver, AudioStatus::Idle, AudioError::PeerUnavailable}));

  worker->disconnectMedia("session-a");
  for (quint32 i = 20; i < 40; ++i) {
    receive(i * 960);
    settle();
    HostClock::advance(20 * kTicksPerMs);
  }
  settle();
  EXPECT_TRUE(reports.has({AudioRole::Receiver, AudioStatus::Idle, AudioError::PeerUnavailable}));
}

TEST_F(Worker, aMuteStopsAStartQueuedBeforeItButNotOneQueuedAfterIt)
{
  worker->startSource("BuiltInMicrophoneDevice", false, 1);
  worker->muteSource();
  ASSERT_TRUE(reports.waitFor([&] { return reports.muted.size() == 1; }));
  speak(4);
  settle();
  EXPECT_EQ(voiceCount(), 0u);
  EXPECT_FALSE(reports.has({AudioRole::Source, AudioStatus::Starting, AudioError::None}));

  worker->muteSource();
  worker->startSource("BuiltInMicrophoneDevice", false, 2);
  waitForSourceStart();
  speak(4);
  ASSERT_TRUE(reports.waitFor([&] { return reports.voice.size() >= 2; }));
  const quint32 next = reports.read<quint32>([&] { return reports.muted.back(); });
  EXPECT_EQ(reports.read<quint32>([&] { return reports.voice.front().timestamp; }), next);
  EXPECT_EQ(reports.read<quint64>([&] { return reports.voice.front().generation; }), 2u);
}

// A session that does not take its packets holds at most 32 of them; the worker drops the rest
// and goes on, and the timestamps go on: the receiver sees the gap.
TEST_F(Worker, aFullRingDropsTheNewPackets)
{
  worker->startSource("BuiltInMicrophoneDevice", false, 1);
  waitForSourceStart();
  reports.read<bool>([&] { return reports.stalled = true; });
  for (int i = 0; i < 8; ++i) {
    speak(10);
    settle();
  }
  EXPECT_EQ(reports.rings.voiceOut->size(), MediaPacketRing::kCapacity);

  reports.read<bool>([&] { return reports.stalled = false; });
  ASSERT_TRUE(reports.waitFor([&] { return reports.voice.size() == MediaPacketRing::kCapacity; }));
  speak(2);
  ASSERT_TRUE(reports.waitFor([&] { return reports.voice.size() > MediaPacketRing::kCapacity; }));
  EXPECT_EQ(reports.read<quint32>([&] { return reports.voice.back().timestamp; }), 40u * 960u);
}

TEST_F(Worker, reportsTheLevelOnlyWhenItChanges)
{
  // Idle: the level stays 0 and nothing is reported, however long.
  for (int i = 0; i < 5; ++i) {
    HostClock::advance(100 * kTicksPerMs);
    settle();
  }
  EXPECT_TRUE(reports.read<bool>([&] { return reports.levels.empty(); }));

  worker->startSource("BuiltInMicrophoneDevice", false, 1);
  waitForSourceStart();
  for (int i = 0; i < 5; ++i) {
    speak(6, 0.5f);
    settle();
  }
  ASSERT_TRUE(reports.waitFor([&] { return !reports.levels.empty(); }));
  EXPECT_EQ(reports.read<std::vector<double>>([&] { return reports.levels; }), std::vector<double>({0.5}));

  speak(6, 0.25f);
  ASSERT_TRUE(reports.waitFor([&] { return reports.levels.size() >= 2; }));
  for (int i = 0; i < 3; ++i) {
    speak(6, 0.25f);
    settle();
  }
  EXPECT_EQ(reports.read<std::vector<double>>([&] { return reports.levels; }),
            std::vector<double>({0.5, 0.25}));

  // Statuses too are sent once: nothing repeats while the source runs.
  EXPECT_EQ(reports.read<std::size_t>([&] {
    return static_cast<std::size_t>(
        std::count(reports.statuses.begin(), reports.statuses.end(),
                   Status(AudioRole::Source, AudioStatus::Starting, AudioError::None)));
  }),
            1u);
}

// The speakers play while the microphone hears them, both on one clock, and nothing runs the
// main thread's event loop (as when it is busy setting up a media session): a looped reference
// still reaches the echo canceller, which goes on cancelling, and never leaves the worker. After a
// stop the next reference session goes out again.
TEST_F(Worker, aLoopedReferenceFeedsTheEchoCancellerWithoutTheMainThread)
{
  worker->setReferenceSession("local-1");
  worker->loopReference("local-1");
  worker->startReference("BuiltInSpeakerDevice", "local-1");
  worker->startSource("BuiltInMicrophoneDevice", true, 1);
  waitForSourceStart();
  ASSERT_TRUE(reports.waitFor([&] {
    return std::find(reports.statuses.begin(), reports.statuses.end(),
                     Status(AudioRole::Reference, AudioStatus::Sharing, AudioError::None)) !=
           reports.statuses.end();
  }));
  std::vector<float> far(2 * 480);
  std::vector<float> nearBlock(480);
  // A second and a half: the source gives up after one second without a cancelled block.
  for (int cycle = 0; cycle < 150; ++cycle) {
    for (std::size_t i = 0; i < nearBlock.size(); ++i) {
      const auto sample =
          0.3f *
          static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(cycle * 480 + i) / 48000.0));
      far[2 * i] = far[2 * i + 1] = sample;
      nearBlock[i] = 0.5f * sample;
    }
    const std::uint64_t ticks = HostClock::now();
    SimulatedAudioSystem::play(speakers, 480, far);
    HostClock::set(ticks);
    SimulatedAudioSystem::capture(microphone, 480, bytesOf(nearBlock));
    settle();
  }
  EXPECT_GE(voiceCount(), 40u);
  EXPECT_FALSE(reports.has({AudioRole::Source, AudioStatus::Idle, AudioError::ReferenceUnavailable}));
  EXPECT_EQ(reports.read<std::size_t>([&] { return reports.references; }), 0u);

  worker->stopAudio();
  worker->connectMedia("session-a", reports.rings);
  worker->setReferenceSession("session-a");
  worker->startReference("BuiltInSpeakerDevice", "session-a");
  ASSERT_TRUE(reports.waitFor([&] {
    return std::count(reports.statuses.begin(), reports.statuses.end(),
                      Status(AudioRole::Reference, AudioStatus::Sharing, AudioError::None)) == 2;
  }));
  for (int cycle = 0; cycle < 3; ++cycle) {
    SimulatedAudioSystem::play(speakers, 480, far);
  }
  ASSERT_TRUE(reports.waitFor([&] { return reports.references > 0; }));
}

} // namespace
} // namespace audio_test
