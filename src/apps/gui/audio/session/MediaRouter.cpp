#include "gui/audio/session/MediaRouter.h"

#include "gui/audio/AudioWorker.h"

namespace brimlock::audio {

MediaRings MediaRouter::ringsFor(const SessionRoles &roles, const MediaRings &all)
{
  return {roles.sendVoice ? all.voiceOut : nullptr, roles.sendReference ? all.referenceOut : nullptr,
          roles.receiveVoice ? all.voiceIn : nullptr, roles.receiveReference ? all.referenceIn : nullptr};
}

void MediaRouter::attach(Session &row, std::uint64_t generation)
{
  row.media->setVoiceGeneration(generation);
  m_worker.connectMedia(row.sessionId, ringsFor(row.roles, row.media->rings()));
}

void MediaRouter::detach(const QString &sessionId)
{
  m_worker.disconnectMedia(sessionId);
}

void MediaRouter::publishGeneration(const SessionTable &table, std::uint64_t generation)
{
  for (const auto &[id, row] : table.rows())
    if (row->media)
      row->media->setVoiceGeneration(generation);
}

void MediaRouter::reportNextVoiceSent(const SessionTable &table)
{
  for (const auto &[id, row] : table.rows())
    if (row->media && row->roles.sendVoice)
      row->media->reportNextVoiceSent();
}

} // namespace brimlock::audio
