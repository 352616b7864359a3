#include "gui/audio/peers/PairingRequests.h"

#include "gui/audio/peers/PeerAddresses.h"
#include "gui/audio/peers/TlsChannel.h"

#include <QSslSocket>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace brimlock::audio {

PairingRequests::PairingRequests(const ConnectionTable &connections) : m_connections(connections) {}

bool PairingRequests::isUnproven(const ControlConnection &connection)
{
  return connection.incoming() && connection.state == ControlConnection::State::Handshaking;
}

bool PairingRequests::isWaitingRequest(const ControlConnection &connection)
{
  return connection.incoming() && connection.state == ControlConnection::State::AwaitingTrust;
}

int PairingRequests::countedConnections() const
{
  return static_cast<int>(std::count_if(m_connections.cbegin(), m_connections.cend(),
                                        [](const auto &entry) { return !isWaitingRequest(*entry.second); }));
}

QStringList PairingRequests::givingWayToIncoming() const
{
  // Without a cap a few hosts could hold every slot, and a cap that turned newcomers away would
  // let them keep a trusted peer out for as long as they liked. So unproven connections give way
  // to the newcomer; trusted and outgoing connections never do, and neither do pairing requests,
  // which have proved a certificate and wait for a person: they are bounded on their own.
  std::vector<const ControlConnection *> unproven;
  for (const auto &[id, connection] : m_connections) {
    if (isUnproven(*connection)) {
      unproven.push_back(connection.get());
    }
  }
  // Those that have got nowhere go first, so that a flood of them cannot cut a peer whose
  // handshake is under way over a slow link; then the oldest.
  std::sort(unproven.begin(), unproven.end(), [](const ControlConnection *a, const ControlConnection *b) {
    return std::tie(a->answered, a->order) < std::tie(b->answered, b->order);
  });
  QStringList giveWay;
  auto kept = static_cast<qsizetype>(unproven.size());
  int counted = countedConnections();
  for (const ControlConnection *connection : unproven) {
    if (kept < kMaxUnprovenIncoming && counted < kMaxConnections) {
      break;
    }
    giveWay.append(connection->id);
    --kept;
    --counted;
  }
  return giveWay;
}

bool PairingRequests::turnsAway(const QString &id)
{
  const auto it = m_connections.find(id);
  if (it == m_connections.end() || !isWaitingRequest(*it->second)) {
    return false;
  }
  const auto waiting = std::count_if(m_connections.cbegin(), m_connections.cend(),
                                     [](const auto &entry) { return isWaitingRequest(*entry.second); });
  // The requests that wait keep their place: a flood of requests must not push out one that a
  // person may be reading.
  if (waiting <= kMaxWaitingRequests) {
    return false;
  }
  ++m_turnedAway;
  return true;
}

bool PairingRequests::restartCount()
{
  return std::exchange(m_turnedAway, 0) != 0;
}

PairingRequests::Consent PairingRequests::answer(const QString &id, bool accept) const
{
  const auto it = m_connections.find(id);
  // Only pairing requests are answered: a trusted connection is no request (a second accept
  // would send a second hello).
  if (it == m_connections.end() || it->second->trusted()) {
    return Consent::Ignored;
  }
  if (!accept) {
    return Consent::Refused;
  }
  if (it->second->fingerprint.isEmpty()) {
    return Consent::Ignored;
  }
  // A peer that has closed while the person decided may not have been seen to go yet: it must
  // not join the trusted list.
  return TlsChannel::peerHasClosed(*it->second->socket) ? Consent::Refused : Consent::Given;
}

QList<QVariant> PairingRequests::pending() const
{
  QList<QVariant> list;
  for (const auto &[id, connection] : m_connections) {
    if (connection->state != ControlConnection::State::AwaitingTrust) {
      continue;
    }
    list.append(QVariantMap{{QStringLiteral("id"), id},
                            {QStringLiteral("kind"), QStringLiteral("pair")},
                            {QStringLiteral("host"), PeerAddresses::text(connection->socket->peerAddress())},
                            {QStringLiteral("fingerprint"), connection->fingerprint}});
  }
  return list;
}

} // namespace brimlock::audio
