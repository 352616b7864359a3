#include "gui/audio/AudioWorker.h"

#include "gui/audio/AudioBackend.h"
#include "gui/audio/AudioClock.h"
#include "gui/audio/AudioCommandQueue.h"
#include "gui/audio/AudioPipelines.h"
#include "gui/audio/AudioThreadScheduling.h"
#include "gui/audio/ReferenceCapture.h"
#include "gui/audio/VoiceProcessor.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace brimlock::audio {

namespace {

// Writes one packet into a ring and wakes its reader; dropped when the ring is full.
void push(MediaPacketRing &ring, const QByteArray &bytes, std::uint32_t timestamp, std::uint64_t capturedAt,
          std::uint64_t generation)
{
  MediaPacket *slot = ring.freeSlot();
  if (slot == nullptr || bytes.size() > static_cast<qsizetype>(MediaPacket::kMaxBytes)) {
    return;
  }
  slot->size = static_cast<std::uint32_t>(bytes.size());
  slot->timestamp = timestamp;
  slot->timeNs = capturedAt;
  slot->generation = generation;
  std::copy(bytes.begin(), bytes.end(), slot->bytes.begin());
  ring.publish();
}

} // namespace

struct AudioWorker::Impl final : IAudioPipelineEvents
{
  // The rings of one connected media session.
  struct Link
  {
    QString sessionId;
    MediaRings rings;
  };

  explicit Impl(AudioWorker &o) : owner(o) { links.reserve(kMaxMediaSessions); }

  void voiceEncoded(const QByteArray &packet, std::uint32_t timestamp, std::uint64_t capturedAt,
                    std::uint64_t generation) override
  {
    for (const Link &link : links) {
      if (link.rings.voiceOut) {
        push(*link.rings.voiceOut, packet, timestamp, capturedAt, generation);
      }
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
    for (const Link &link : links) {
      if (link.sessionId == sessionId && link.rings.referenceOut) {
        push(*link.rings.referenceOut, packet, timestamp, capturedAt, 0);
      }
    }
  }
  void statusChanged(AudioRole role, AudioStatus status, AudioError error) override
  {
    emit owner.statusChanged(role, status, error);
  }
  void levelChanged(double level) override { emit owner.levelChanged(level); }
  void sourceMuted(std::uint32_t nextTimestamp) override { emit owner.sourceMuted(nextTimestamp); }

  // What the connected sessions received since the last turn, to the pipelines.
  void takeReceived()
  {
    for (const Link &link : links) {
      if (link.rings.voiceIn) {
        link.rings.voiceIn->popEach(MediaPacketRing::kCapacity, [this, &link](const MediaPacket &packet) {
          pipelines->receiveVoice(link.sessionId,
                                  QByteArray(packet.bytes.data(), static_cast<qsizetype>(packet.size)),
                                  packet.timestamp, packet.timeNs);
        });
      }
      if (link.rings.referenceIn) {
        link.rings.referenceIn->popEach(MediaPacketRing::kCapacity, [this, &link](const MediaPacket &packet) {
          if (packet.size == kReferencePacket) {
            pipelines->receiveReference(link.sessionId,
                                        QByteArray(packet.bytes.data(), static_cast<qsizetype>(packet.size)),
                                        packet.timestamp);
          }
        });
      }
    }
  }

  void reset()
  {
    pipelines->reset();
    loopedSession.clear();
    links.clear();
  }

  AudioCommandQueue queue;
  AudioWorker &owner;
  // Made and used on the worker thread only; the commands reach it once the loop runs.
  std::unique_ptr<AudioPipelines> pipelines;
  std::atomic<bool> quit{false};
  // Set by the thread as the last thing it does (see ~AudioWorker).
  std::atomic<bool> ended{false};
  std::atomic<bool> sourceMuteLatched{false};
  // Worker thread only: the session whose reference loops back (loopReference).
  QString loopedSession;
  // Worker thread only: the connected media sessions.
  std::vector<Link> links;
};

AudioWorker::AudioWorker(QObject *parent) : QThread(parent), m_impl(std::make_unique<Impl>(*this))
{
  start();
}

AudioWorker::~AudioWorker()
{
  m_impl->quit.exchange(true);
  wait();
  // The thread's last writes (the end of its pipelines) are read as Impl goes. QThread::wait
  // orders them before this point, but when the thread had ended already it does so inside Qt,
  // through a lock the race checker cannot see; this acquire makes that order visible.
  [[maybe_unused]] const bool ended = m_impl->ended.load(std::memory_order_acquire);
}

void AudioWorker::run()
{
  Impl &d = *m_impl;
  struct Ending
  {
    std::atomic<bool> &ended;
    ~Ending() { ended.store(true, std::memory_order_release); }
  } ending{d.ended};
  makeThreadTimeCritical();
  d.pipelines = std::make_unique<AudioPipelines>(createAudioBackend(), createReferenceCapture(),
                                                 std::make_unique<VoiceProcessor>(), d);
  if (!d.pipelines->ready()) {
    d.queue.close();
    d.pipelines.reset();
    emit statusChanged(AudioRole::Source, AudioStatus::Idle, AudioError::CodecUnavailable);
    return;
  }
  while (!d.quit.load()) {
    if (d.queue.takeStop()) {
      d.reset();
    }
    AudioCommandQueue::Batch batch = d.queue.take();
    for (AudioCommandQueue::Command &command : batch) {
      if (d.queue.takeStop()) {
        d.reset();
        break;
      }
      command();
    }
    d.takeReceived();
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

void AudioWorker::connectMedia(const QString &sessionId, const MediaRings &rings)
{
  Impl *d = m_impl.get();
  d->queue.postControl([d, sessionId, rings] {
    const auto it = std::find_if(d->links.begin(), d->links.end(), [&sessionId](const Impl::Link &link) {
      return link.sessionId == sessionId;
    });
    if (it != d->links.end()) {
      it->rings = rings;
    } else if (d->links.size() < kMaxMediaSessions) {
      d->links.push_back({sessionId, rings});
    }
  });
}

void AudioWorker::disconnectMedia(const QString &sessionId)
{
  Impl *d = m_impl.get();
  d->queue.postControl([d, sessionId] {
    std::erase_if(d->links, [&sessionId](const Impl::Link &link) { return link.sessionId == sessionId; });
  });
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
