#include "gui/audio/session/SessionTable.h"

#include "gui/audio/AudioSessionMessages.h"

#include <utility>

namespace brimlock::audio {

std::optional<QVariantMap> SessionTable::peerEntry(const QVariantList &peers, const QString &peerId)
{
  std::optional<QVariantMap> found;
  const QVariant id(peerId);
  for (const QVariant &peer : peers) {
    const QVariantMap entry = peer.toMap();
    if (entry.value(QStringLiteral("id")) == id)
      found = entry;
  }
  return found;
}

bool SessionTable::expired(const Session &row, std::uint64_t now)
{
  const std::uint64_t limit = row.accepted() ? kAcceptedLimitNs : kRequestLimitNs;
  return now < row.startedNs || (!row.connected() && now - row.startedNs > limit);
}

Session *SessionTable::create(const QString &peerId, const QString &sessionId, const QVariantList &peers,
                              std::uint64_t now)
{
  if (!sessionmessage::validSessionId(sessionId) || m_rows.size() >= kMaxSessions ||
      m_rows.count(sessionId) != 0)
    return nullptr;
  const std::optional<QVariantMap> entry = peerEntry(peers, peerId);
  if (!entry || entry->isEmpty())
    return nullptr;
  auto row = std::make_unique<Session>();
  row->sessionId = sessionId;
  row->peerId = peerId;
  row->peer = {entry->value(QStringLiteral("host")).toString(),
               entry->value(QStringLiteral("localAddress")).toString(),
               entry->value(QStringLiteral("fingerprint")).toString()};
  row->startedNs = now;
  Session *made = row.get();
  m_rows.emplace(sessionId, std::move(row));
  return made;
}

Session *SessionTable::find(const QString &id)
{
  const auto it = m_rows.find(id);
  return it == m_rows.end() ? nullptr : it->second.get();
}

const Session *SessionTable::find(const QString &id) const
{
  const auto it = m_rows.find(id);
  return it == m_rows.end() ? nullptr : it->second.get();
}

std::unique_ptr<Session> SessionTable::take(const QString &id)
{
  const auto it = m_rows.find(id);
  if (it == m_rows.end())
    return nullptr;
  std::unique_ptr<Session> row = std::move(it->second);
  m_rows.erase(it);
  return row;
}

SessionTable::Rows SessionTable::takeAll()
{
  Rows taken;
  taken.swap(m_rows);
  return taken;
}

bool SessionTable::anyVoiceRecipient() const
{
  for (const auto &[id, row] : m_rows)
    if (row->roles.sendVoice)
      return true;
  return false;
}

bool SessionTable::busyFor(bool voice, bool reference) const
{
  for (const auto &[id, row] : m_rows)
    if ((voice && row->roles.receiveVoice) || (reference && row->roles.sendReference))
      return true;
  return false;
}

bool SessionTable::holdsPipeline(bool receiver) const
{
  for (const auto &[id, row] : m_rows)
    if (row->accepted() && (receiver ? row->roles.receiveVoice : row->roles.sendReference))
      return true;
  return false;
}

QStringList SessionTable::expiredIds(std::uint64_t now) const
{
  QStringList ids;
  for (const auto &[id, row] : m_rows)
    if (expired(*row, now))
      ids.append(id);
  return ids;
}

} // namespace brimlock::audio
