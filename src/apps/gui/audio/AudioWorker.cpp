#include "gui/audio/AudioWorker.h"

#include "gui/audio/AudioBackend.h"
#include "gui/audio/AudioClock.h"
#include "gui/audio/AudioCommandQueue.h"
#include "gui/audio/AudioPipelines.h"
#include "gui/audio/CoreAudioDevices.h"
#include "gui/audio/ReferenceCapture.h"
#include "gui/audio/VoiceProcessor.h"
#include "gui/audio/sys/ThreadPolicy.h"

#include <QtGlobal>

#include <atomic>

namespace brimlock::audio {

namespace {

// Counts packets handed out and not yet released; true when one more may go.
bool acquire(std::atomic<std::uint32_t> &inFlight, std::uint32_t limit)
{
  if (inFlight.fetch_add(1) < limit) {
    return true;
  }
  inFlight.fetch_sub(1);
  return false;
}

void release(std::atomic<std::uint32_t> &inFlight)
{
  std::uint32_t count = inFlight.load();
  while (count != 0 && !inFlight.compare_exchange_weak(count, count - 1)) {
  }
}

// The calling thread becomes time-critical, as audio work is on the platform: every 10 ms block
// it needs up to 2 ms of the processor, within the block. At normal priority a busy computer
// can hold the thread back for longer than the pipelines wait for sound and reference, and the
// share ends. Refused, the thread goes on as it is; the log says so once per program.
void askForTimeCriticalScheduling()
{
  constexpr std::uint64_t kMs = 1'000'000;
  const HostTimebase timebase;
  sys::ThreadTimeConstraintPolicy policy;
  policy.period = static_cast<std::uint32_t>(timebase.toTicks(10 * kMs));
  policy.computation = static_cast<std::uint32_t>(timebase.toTicks(2 * kMs));
  policy.constraint = policy.period;
  const int result = sys::threadPolicySetTimeConstraint(policy);
  static std::atomic<bool> told{false};
  if (result != sys::kKernSuccess && !told.exchange(true)) {
    qWarning("audio processing runs without time-critical scheduling (error %d): a busy computer may "
             "interrupt shared sound",
             result);
  }
}

} // namespace

struct AudioWorker::Impl final : IAudioPipelineEvents
{
  explicit Impl(AudioWorker &o) : owner(o) {}

  void voiceEncoded(const QByteArray &packet, std::uint32_t timestamp, std::uint64_t capturedAt,
                    std::uint64_t generation) override
  {
    if (acquire(inflightVoice, kMaxVoiceInFlight)) {
      emit owner.voiceEncoded(packet, timestamp, capturedAt, generation);
    }
  }
  void referenceEncoded(const QByteArray &packet, std::uint32_t timestamp, std::uint64_t capturedAt,
                        const QString &sessionId) override
  {
    if (!loopedSession.isEmpty() && sessionId == loopedSession) {
      // Run on the next turn, not inside the pipelines' own step.
      queue.postMedia([this, packet, timestamp, capturedAt, sessionId] {
        pipelines->referenceClock(sessionId, timestamp, capturedAt, 0);
        pipelines->receiveReference(sessionId, packet, timestamp);
      });
      return;
    }
    if (acquire(inflightReference, kMaxReferenceInFlight)) {
      emit owner.referenceEncoded(packet, timestamp, capturedAt, sessionId);
    }
  }
  void statusChanged(const QString &role, const QString &status, const QString &error) override
  {
    emit owner.statusChanged(role, status, error);
  }
  void levelChanged(double level) override { emit owner.levelChanged(level); }
  void sourceMuted(std::uint32_t nextTimestamp) override { emit owner.sourceMuted(nextTimestamp); }

  AudioCommandQueue queue;
  AudioWorker &owner;
  // Made and used on the worker thread only; the commands reach it once the loop runs.
  std::unique_ptr<AudioPipelines> pipelines;
  std::atomic<bool> quit{false};
  std::atomic<bool> sourceMuteLatched{false};
  std::atomic<std::uint32_t> inflightVoice{0};
  std::atomic<std::uint32_t> inflightReference{0};
  // Worker thread only: the session whose reference loops back (loopReference).
  QString loopedSession;
};

AudioWorker::AudioWorker(QObject *parent) : QThread(parent), m_impl(std::make_unique<Impl>(*this))
{
  start();
}

AudioWorker::~AudioWorker()
{
  m_impl->quit.exchange(true);
  wait();
}

void AudioWorker::run()
{
  Impl &d = *m_impl;
  askForTimeCriticalScheduling();
  d.pipelines = std::make_unique<AudioPipelines>(createAudioBackend(), createReferenceCapture(),
                                                 std::make_unique<VoiceProcessor>(), d);
  if (!d.pipelines->ready()) {
    d.queue.close();
    d.pipelines.reset();
    emit statusChanged(QStringLiteral("source"), QStringLiteral("idle"), QStringLiteral("codecUnavailable"));
    return;
  }
  while (!d.quit.load()) {
    if (d.queue.takeStop()) {
      d.pipelines->reset();
      d.loopedSession.clear();
    }
    AudioCommandQueue::Batch batch = d.queue.take();
    for (AudioCommandQueue::Command &command : batch) {
      if (d.queue.takeStop()) {
        d.pipelines->reset();
        d.loopedSession.clear();
        break;
      }
      command();
    }
    d.pipelines->turn(audioNowNs());
    QThread::msleep(d.pipelines->active() ? 2 : 20);
  }
  d.queue.close();
  d.pipelines.reset();
}

void AudioWorker::startSource(const QString &inputDeviceId, bool referenceEnabled, quint64 generation)
{
  Impl *d = m_impl.get();
  d->sourceMuteLatched.exchange(false);
  d->queue.postControl([d, inputDeviceId, referenceEnabled, generation] {
    d->pipelines->startSource(inputDeviceId, referenceEnabled, generation, d->sourceMuteLatched.load());
  });
}

void AudioWorker::startReceiver(const QString &sessionId, const QString &outputDeviceId)
{
  Impl *d = m_impl.get();
  d->queue.postControl(
      [d, sessionId, outputDeviceId] { d->pipelines->startReceiver(sessionId, outputDeviceId); });
}

void AudioWorker::startReference(const QString &outputDeviceId, const QString &sessionId)
{
  Impl *d = m_impl.get();
  d->queue.postControl(
      [d, outputDeviceId, sessionId] { d->pipelines->startReference(outputDeviceId, sessionId); });
}

void AudioWorker::stopAudio()
{
  m_impl->queue.requestStop();
}

void AudioWorker::receiveVoice(const QString &sessionId, const QByteArray &packet, quint32 timestamp)
{
  if (packet.size() > kMaxVoicePacket) {
    return;
  }
  Impl *d = m_impl.get();
  const std::uint64_t queuedAt = audioNowNs();
  d->queue.postMedia([d, sessionId, packet, timestamp, queuedAt] {
    d->pipelines->receiveVoice(sessionId, packet, timestamp, queuedAt);
  });
}

void AudioWorker::receiveReference(const QString &sessionId, const QByteArray &packet, quint32 timestamp)
{
  if (packet.size() != kReferencePacket) {
    return;
  }
  Impl *d = m_impl.get();
  d->queue.postMedia(
      [d, sessionId, packet, timestamp] { d->pipelines->receiveReference(sessionId, packet, timestamp); });
}

void AudioWorker::referenceClock(const QString &sessionId, quint32 timestamp, quint64 hostNs, qint64 offsetNs)
{
  Impl *d = m_impl.get();
  d->queue.postMedia([d, sessionId, timestamp, hostNs, offsetNs] {
    d->pipelines->referenceClock(sessionId, timestamp, hostNs, offsetNs);
  });
}

void AudioWorker::setReferenceSession(const QString &sessionId)
{
  Impl *d = m_impl.get();
  d->queue.postControl([d, sessionId] { d->pipelines->setReferenceSession(sessionId); });
}

void AudioWorker::loopReference(const QString &sessionId)
{
  Impl *d = m_impl.get();
  d->queue.postControl([d, sessionId] { d->loopedSession = sessionId; });
}

void AudioWorker::releaseVoice()
{
  release(m_impl->inflightVoice);
}

void AudioWorker::releaseReference()
{
  release(m_impl->inflightReference);
}

void AudioWorker::muteSource()
{
  // The latch stops a start already queued from opening the microphone; the mute itself is a
  // command, so that a start posted after it always runs after it.
  Impl *d = m_impl.get();
  d->sourceMuteLatched.store(true);
  d->queue.postControl([d] { d->pipelines->muteSource(); });
}

void AudioWorker::muteReceiver(const QString &sessionId, bool muted, quint32 timestamp)
{
  Impl *d = m_impl.get();
  d->queue.postControl(
      [d, sessionId, muted, timestamp] { d->pipelines->muteReceiver(sessionId, muted, timestamp); });
}

} // namespace brimlock::audio
