// The audio worker's thread on the simulated audio system: commands run in order and the control
// commands survive a flood of received media, the source's mute against a queued start, the
// in-flight limit on voice packets, status and level reports sent only when they change, and this
// computer's own echo reference looped back on the worker, and the thread's time-critical
// scheduling.

#include "gui/audio/AudioWorker.h"
#include "AudioSystemFixture.h"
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

using brimlock::audio::AudioWorker;
using Status = std::tuple<QString, QString, QString>;

struct Packet
{
  quint32 timestamp;
  quint64 generation;
};

// What the worker reported, recorded on its own thread.
class Reports
{
public:
  explicit Reports(AudioWorker &worker)
  {
    QObject::connect(
        &worker, &AudioWorker::statusChanged, &worker,
        [this](const QString &role, const QString &status, const QString &error) {
          add([&] { statuses.emplace_back(role, status, error); });
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &AudioWorker::levelChanged, &worker,
        [this](double level) { add([&] { levels.push_back(level); }); }, Qt::DirectConnection);
    QObject::connect(
        &worker, &AudioWorker::voiceEncoded, &worker,
        [this](const QByteArray &, quint32 timestamp, quint64, quint64 generation) {
          add([&] { voice.push_back({timestamp, generation}); });
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &AudioWorker::referenceEncoded, &worker,
        [this](const QByteArray &, quint32, quint64, const QString &sessionId) {
          add([&] { references.push_back(sessionId); });
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &AudioWorker::sourceMuted, &worker,
        [this](quint32 next) { add([&] { muted.push_back(next); }); }, Qt::DirectConnection);
  }

  // Waits (up to 10 s) until the condition holds on the reports; false on time-out.
  bool waitFor(const std::function<bool()> &condition)
  {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), condition);
  }

  template <typename T> T read(const std::function<T()> &get)
  {
    std::lock_guard lock(m_mutex);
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
  std::vector<QString> references;

private:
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
  Worker() { SimulatedAudioSystem::setMicrophonePermission(sys::AVAuthorizationStatus::Authorized); }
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
      return std::find(reports.statuses.begin(), reports.statuses.end(), Status("source", "starting", "")) !=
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
  const std::vector<Status> started = {{"source", "starting", ""},
                                       {"receiver", "receiving", ""},
                                       {"reference", "sharing", ""},
                                       {"receiver", "idle", "receiverBusy"}};
  std::size_t next = 0;
  while (next < started.size() && statuses[next] == started[next]) {
    ++next;
  }
  ASSERT_LT(next, statuses.size());
  EXPECT_EQ(statuses[next], Status("source", "idle", "inputUnavailable"));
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
  worker->startSource("BuiltInMicrophoneDevice", false, 2);
  ASSERT_TRUE(reports.waitFor([&] { return reports.statuses.size() >= 2; }));
  speak(4);
  ASSERT_TRUE(reports.waitFor([&] { return reports.voice.size() >= 2; }));
  EXPECT_EQ(reports.read<quint64>([&] { return reports.voice.back().generation; }), 2u);
}

TEST_F(Worker, controlCommandsSurviveAFloodOfReceivedVoice)
{
  worker->startSource("BuiltInMicrophoneDevice", false, 1);
  const QByteArray packet(100, 'x');
  for (quint32 i = 0; i < 500; ++i) {
    worker->receiveVoice("session-a", packet, i * 960);
    if (i == 250) {
      worker->setReferenceSession("session-a");
    }
  }
  worker->startReceiver("session-a", kBridgeUid);
  worker->muteReceiver("session-a", true, 0);
  settle();
  EXPECT_TRUE(reports.has({"source", "starting", ""}));
  EXPECT_TRUE(reports.has({"receiver", "receiving", ""}));
}

TEST_F(Worker, packetsOverTheMediaSizesNeverReachTheWorker)
{
  worker->startReceiver("session-a", kBridgeUid);
  ASSERT_TRUE(reports.waitFor([&] { return !reports.statuses.empty(); }));
  // An oversized packet would have been taken as the stream's first: nothing plays, and the
  // sender counts as gone only after 15 s.
  worker->receiveVoice("session-a", QByteArray(1276, 'x'), 0);
  settle();
  HostClock::advance(300 * kTicksPerMs);
  settle();
  EXPECT_FALSE(reports.has({"receiver", "idle", "peerUnavailable"}));
}

TEST_F(Worker, aMuteStopsAStartQueuedBeforeItButNotOneQueuedAfterIt)
{
  worker->startSource("BuiltInMicrophoneDevice", false, 1);
  worker->muteSource();
  ASSERT_TRUE(reports.waitFor([&] { return reports.muted.size() == 1; }));
  speak(4);
  settle();
  EXPECT_EQ(voiceCount(), 0u);
  EXPECT_FALSE(reports.has({"source", "starting", ""}));

  worker->muteSource();
  worker->startSource("BuiltInMicrophoneDevice", false, 2);
  waitForSourceStart();
  speak(4);
  ASSERT_TRUE(reports.waitFor([&] { return reports.voice.size() >= 2; }));
  const quint32 next = reports.read<quint32>([&] { return reports.muted.back(); });
  EXPECT_EQ(reports.read<quint32>([&] { return reports.voice.front().timestamp; }), next);
  EXPECT_EQ(reports.read<quint64>([&] { return reports.voice.front().generation; }), 2u);
}

TEST_F(Worker, atMostEightVoicePacketsAreOutUntilReleased)
{
  worker->startSource("BuiltInMicrophoneDevice", false, 1);
  waitForSourceStart();
  speak(18);
  ASSERT_TRUE(reports.waitFor([&] { return reports.voice.size() >= 8; }));
  settle();
  EXPECT_EQ(voiceCount(), 8u);

  worker->releaseVoice();
  speak(2);
  ASSERT_TRUE(reports.waitFor([&] { return reports.voice.size() >= 9; }));
  // The ninth frame was dropped, the timestamps went on: the receiver sees the gap.
  EXPECT_EQ(reports.read<quint32>([&] { return reports.voice.back().timestamp; }), 9u * 960u);

  // Releasing more than was sent leaves nothing owed: the limit stays eight.
  for (int i = 0; i < 20; ++i) {
    worker->releaseVoice();
  }
  speak(20);
  ASSERT_TRUE(reports.waitFor([&] { return reports.voice.size() >= 17; }));
  settle();
  EXPECT_EQ(voiceCount(), 17u);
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
        std::count(reports.statuses.begin(), reports.statuses.end(), Status("source", "starting", "")));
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
    return std::find(reports.statuses.begin(), reports.statuses.end(), Status("reference", "sharing", "")) !=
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
    // As the session signalling does with every voice packet it takes.
    worker->releaseVoice();
  }
  EXPECT_GE(voiceCount(), 40u);
  EXPECT_FALSE(reports.has({"source", "idle", "referenceUnavailable"}));
  EXPECT_TRUE(reports.read<bool>([&] { return reports.references.empty(); }));

  worker->stopAudio();
  worker->setReferenceSession("session-a");
  worker->startReference("BuiltInSpeakerDevice", "session-a");
  ASSERT_TRUE(reports.waitFor([&] {
    return std::count(reports.statuses.begin(), reports.statuses.end(), Status("reference", "sharing", "")) ==
           2;
  }));
  for (int cycle = 0; cycle < 3; ++cycle) {
    SimulatedAudioSystem::play(speakers, 480, far);
  }
  ASSERT_TRUE(reports.waitFor([&] { return !reports.references.empty(); }));
  EXPECT_EQ(reports.read<QString>([&] { return reports.references.front(); }), "session-a");
}

} // namespace
} // namespace audio_test
