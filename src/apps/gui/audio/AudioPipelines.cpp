#include "gui/audio/AudioPipelines.h"

#include "gui/audio/AudioBackend.h"
#include "gui/audio/ReceiverPipeline.h"
#include "gui/audio/ReferenceCapture.h"
#include "gui/audio/ReferencePipeline.h"
#include "gui/audio/ReferenceStore.h"
#include "gui/audio/SourcePipeline.h"
#include "gui/audio/VoiceProcessor.h"

namespace brimlock::audio {

AudioPipelines::AudioPipelines(std::unique_ptr<AudioBackend> backend,
                               std::unique_ptr<ReferenceCapture> capture,
                               std::unique_ptr<VoiceProcessor> processor, IAudioPipelineEvents &events)
    : m_backend(std::move(backend)), m_capture(std::move(capture)), m_processor(std::move(processor)),
      m_store(std::make_unique<ReferenceStore>()),
      m_source(std::make_unique<SourcePipeline>(*m_backend, *m_processor, *m_store, events)),
      m_reference(std::make_unique<ReferencePipeline>(*m_capture, *m_processor, events)),
      m_receiver(std::make_unique<ReceiverPipeline>(*m_backend, *m_processor, events))
{
}

AudioPipelines::~AudioPipelines()
{
  reset();
  // The pipelines go before what they use.
  m_receiver.reset();
  m_reference.reset();
  m_source.reset();
  m_backend.reset();
  m_capture.reset();
  m_processor.reset();
}

bool AudioPipelines::ready() const
{
  return m_processor->ready();
}

bool AudioPipelines::active() const
{
  return m_source->active() || m_receiver->active() || m_reference->active();
}

void AudioPipelines::startSource(const QString &inputDeviceId, bool referenceEnabled,
                                 std::uint64_t generation, bool muteLatched)
{
  m_source->start(inputDeviceId, referenceEnabled, generation, muteLatched);
}

void AudioPipelines::startReceiver(const QString &sessionId, const QString &outputDeviceId)
{
  m_receiver->start(sessionId, outputDeviceId);
}

void AudioPipelines::startReference(const QString &outputDeviceId, const QString &sessionId)
{
  m_reference->start(outputDeviceId, sessionId);
}

void AudioPipelines::receiveVoice(const QString &sessionId, const QByteArray &packet, std::uint32_t timestamp,
                                  std::uint64_t queuedAt)
{
  m_receiver->receive(sessionId, packet, timestamp, queuedAt);
}

void AudioPipelines::receiveReference(const QString &sessionId, const QByteArray &packet,
                                      std::uint32_t timestamp)
{
  m_store->receive(sessionId, packet, timestamp);
}

void AudioPipelines::referenceClock(const QString &sessionId, std::uint32_t timestamp, std::uint64_t hostNs,
                                    std::int64_t offsetNs)
{
  m_store->clock(sessionId, timestamp, hostNs, offsetNs);
}

void AudioPipelines::setReferenceSession(const QString &sessionId)
{
  m_store->setSession(sessionId);
}

void AudioPipelines::muteReceiver(const QString &sessionId, bool muted, std::uint32_t timestamp)
{
  m_receiver->mute(sessionId, muted, timestamp);
}

void AudioPipelines::muteSource()
{
  m_source->mute();
}

void AudioPipelines::reset()
{
  m_source->reset();
  m_receiver->reset();
  m_reference->reset();
  m_store->clear();
  m_processor->reset();
}

AudioPipelines::ReceiverLevel AudioPipelines::receiverLevel() const
{
  ReceiverLevel level;
  level.packets = m_receiver->bufferedPackets();
  level.queued = m_processor->playbackQueued();
  level.output = m_backend->outputQueued();
  level.ratio = m_receiver->ratio();
  level.targetDelayNs = m_receiver->targetDelayNs();
  return level;
}

void AudioPipelines::turn(std::uint64_t now)
{
  m_source->pump();
  m_source->watch(now);
  m_source->step(now);
  m_reference->step();
  m_receiver->step(now);
  m_source->reportLevel(now);
}

} // namespace brimlock::audio
