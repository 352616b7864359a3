#pragma once

// The requests of other computers' sources, as they wait for this computer's user. A request is
// refused at once when this computer already plays a voice or sends its playback back for the
// kind asked, or asks for the voice without the driver to play it into; otherwise it becomes a
// row of the table that waits for consent. The user's answer accepts it (with the output device
// the user chose for the reference) or withdraws it.

#include "gui/audio/AudioSessionMessages.h"
#include "gui/audio/session/SessionTable.h"

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>

namespace brimlock::audio {

class ConsentRequests
{
public:
  explicit ConsentRequests(SessionTable &table) : m_table(table) {}

  // Why the request is refused at once, in that order: ReceiverBusy, DriverNotInstalled; nothing
  // when it may wait for consent.
  std::optional<AudioError> refusal(const sessionmessage::Request &request, bool driverInstalled) const;
  // The request as a row waiting for consent; nothing when the table makes none (see
  // SessionTable::create). `playbackOutputId` is the driver's bridge device.
  Session *admit(const QString &peerId, const QString &sessionId, const sessionmessage::Request &request,
                 const QVariantList &peers, const QString &playbackOutputId, std::uint64_t now);
  // The row of a request that waits for consent; nothing for any other id.
  Session *waiting(const QString &id);
  // The user accepted at `now`; a reference device chosen replaces the one the source named.
  static void accept(Session &row, const QString &referenceDeviceId, std::uint64_t now);
  // The waiting requests as the page reads them, in id order: "id", "peerId", "name" (the first
  // 12 characters of the peer id), "host", "fingerprint", "kind" and "outputId".
  QVariantList pending() const;

private:
  SessionTable &m_table;
};

} // namespace brimlock::audio
