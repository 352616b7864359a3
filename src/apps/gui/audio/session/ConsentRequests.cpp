#include "gui/audio/session/ConsentRequests.h"

#include "gui/audio/session/SessionText.h"

#include <QVariantMap>

namespace brimlock::audio {

std::optional<AudioError> ConsentRequests::refusal(const sessionmessage::Request &request,
                                                   bool driverInstalled) const
{
  if (m_table.busyFor(request.voice, request.reference))
    return AudioError::ReceiverBusy;
  if (request.voice && !driverInstalled)
    return AudioError::DriverNotInstalled;
  return std::nullopt;
}

Session *ConsentRequests::admit(const QString &peerId, const QString &sessionId,
                                const sessionmessage::Request &request, const QVariantList &peers,
                                const QString &playbackOutputId, std::uint64_t now)
{
  Session *row = m_table.create(peerId, sessionId, peers, now);
  if (!row)
    return nullptr;
  row->roles.incoming = true;
  row->roles.receiveVoice = request.voice;
  row->roles.sendReference = request.reference;
  row->outputId = request.outputId;
  row->playbackOutputId = playbackOutputId;
  return row;
}

Session *ConsentRequests::waiting(const QString &id)
{
  Session *row = m_table.find(id);
  return row && row->waitsForConsent() ? row : nullptr;
}

void ConsentRequests::accept(Session &row, const QString &referenceDeviceId, std::uint64_t now)
{
  if (row.roles.sendReference && !referenceDeviceId.isEmpty())
    row.outputId = referenceDeviceId;
  row.state = SessionState::Accepted;
  row.startedNs = now;
}

QVariantList ConsentRequests::pending() const
{
  QVariantList requests;
  for (const auto &[id, row] : m_table.rows()) {
    if (!row->waitsForConsent())
      continue;
    requests.append(QVariantMap{{QStringLiteral("id"), id},
                                {QStringLiteral("peerId"), row->peerId},
                                {QStringLiteral("name"), row->peerId.left(12)},
                                {QStringLiteral("host"), row->peer.host},
                                {QStringLiteral("fingerprint"), row->peer.fingerprint},
                                {QStringLiteral("kind"), toText(row->consentKind())},
                                {QStringLiteral("outputId"), row->outputId}});
  }
  return requests;
}

} // namespace brimlock::audio
