#pragma once

// The session table: at most 16 rows, ordered by session id, each owned here. It makes rows only
// for a usable id and a peer the control channel lists, and says which rows have expired: a
// request gets 60 s for its answer and consent, an accepted session 15 s to connect, and a
// session that has connected once never expires.

#include "gui/audio/session/Session.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace brimlock::audio {

class SessionTable
{
public:
  using Rows = std::map<QString, std::unique_ptr<Session>>;

  static constexpr std::size_t kMaxSessions = 16;
  static constexpr std::uint64_t kAcceptedLimitNs = 15'000'000'000ULL;
  static constexpr std::uint64_t kRequestLimitNs = 60'000'000'000ULL;

  // The last entry of the control channel's peer list whose "id" is the peer's; nothing when none
  // matches.
  static std::optional<QVariantMap> peerEntry(const QVariantList &peers, const QString &peerId);
  // Whether a row has expired at `now`; a clock that went back expires it too.
  static bool expired(const Session &row, std::uint64_t now);

  // A new row, made at `now`; nothing for an id of the wrong length or already held, a full
  // table, or a peer the list does not hold (or holds as an empty entry).
  Session *create(const QString &peerId, const QString &sessionId, const QVariantList &peers,
                  std::uint64_t now);
  Session *find(const QString &id);
  const Session *find(const QString &id) const;
  // Removes the row and hands it over; nothing when it is not held.
  std::unique_ptr<Session> take(const QString &id);
  // Empties the table and hands every row over.
  Rows takeAll();

  const Rows &rows() const { return m_rows; }
  bool anyVoiceRecipient() const;
  // Whether a row already plays a source's voice (voice) or sends this computer's playback back
  // (reference), a request still waiting for consent included: one of each at a time.
  bool busyFor(bool voice, bool reference) const;
  // Whether an accepted row holds the worker's receiver pipeline (receiver) or its reference
  // pipeline (not receiver).
  bool holdsPipeline(bool receiver) const;
  // The ids of the rows expired at `now`, in table order.
  QStringList expiredIds(std::uint64_t now) const;

private:
  Rows m_rows;
};

} // namespace brimlock::audio
