#include "gui/audio/peers/PairingRequests.h"

#include "gui/audio/peers/PeerAddresses.h"
#include "gui/audio/peers/TlsChannel.h"
#include "net/StallAdmission.h"

#include <QSslSocket>

#include <algorithm>
#include <utility>
#include <vector>

namespace brimlock::audio {

namespace {

double seconds(PairingRequests::Clock::time_point time)
{
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace

PairingRequests::PairingRequests(const ConnectionTable &connections) : m_connections(connections) {}

bool PairingRequests::isUnproven(const ControlConnection &connection)
{
  return connection.incoming() && connection.state == ControlConnection::State::Handshaking;
}

bool PairingRequests::isWaitingRequest(const ControlConnection &connection)
{
  return connection.incoming() && connection.state == ControlConnection::State::AwaitingTrust;
}

template <typename Test> int PairingRequests::count(Test test, const QString &address) const
{
  return static_cast<int>(std::count_if(m_connections.cbegin(), m_connections.cend(), [&](const auto &entry) {
    return test(*entry.second) && (address.isEmpty() || entry.second->address == address);
  }));
}

int PairingRequests::countedConnections() const
{
  return count([](const ControlConnection &connection) {
    return !isUnproven(connection) && !isWaitingRequest(connection);
  });
}

PairingRequests::Room PairingRequests::roomForIncoming(const QString &address, Clock::time_point now) const
{
  std::vector<const ControlConnection *> unproven;
  std::vector<admission::Unfinished> steps;
  for (const auto &[id, connection] : m_connections) {
    if (isUnproven(*connection)) {
      unproven.push_back(connection.get());
      steps.push_back({seconds(connection->lastStep), connection->order, connection->address == address});
    }
  }
  const admission::Room room = admission::roomForNewcomer(
      steps,
      {kMaxUnprovenIncoming, kMaxUnprovenPerAddress, std::chrono::duration<double>(kStallGrace).count()},
      seconds(now));
  if (room.fits) {
    return {};
  }
  if (!room.giveWay) {
    return {false, {}};
  }
  return {true, unproven[*room.giveWay]->id};
}

bool PairingRequests::turnsAway(const QString &id, Clock::time_point now)
{
  const auto it = m_connections.find(id);
  if (it == m_connections.end() || !it->second->incoming()) {
    return false;
  }
  const ControlConnection &connection = *it->second;
  if (connection.state == ControlConnection::State::Trusted) {
    return countedConnections() > kMaxConnections;
  }
  if (!isWaitingRequest(connection)) {
    return false;
  }
  // A newcomer never pushes out a request that waits: the person may be reading it.
  if (heldOff(connection, now) || count(isWaitingRequest, connection.address) > kMaxWaitingPerAddress) {
    return true;
  }
  if (count(isWaitingRequest) <= kMaxWaitingRequests) {
    return false;
  }
  ++m_turnedAway;
  return true;
}

void PairingRequests::liftEndedHoldOffs(Clock::time_point now)
{
  std::erase_if(m_heldOff, [now](const auto &entry) { return entry.second <= now; });
}

bool PairingRequests::heldOff(const ControlConnection &connection, Clock::time_point now)
{
  liftEndedHoldOffs(now);
  return m_heldOff.count(connection.fingerprint) != 0 || m_heldOff.count(connection.address) != 0;
}

void PairingRequests::holdOff(const QString &id, Clock::time_point now)
{
  const auto it = m_connections.find(id);
  if (it == m_connections.end() || !isWaitingRequest(*it->second)) {
    return;
  }
  liftEndedHoldOffs(now);
  for (const QString &key : {it->second->fingerprint, it->second->address}) {
    if (m_heldOff.count(key) == 0 && static_cast<int>(m_heldOff.size()) >= kMaxHeldOff) {
      m_heldOff.erase(std::min_element(m_heldOff.begin(), m_heldOff.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; }));
    }
    m_heldOff[key] = now + kHoldOff;
  }
}

bool PairingRequests::restart()
{
  m_heldOff.clear();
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
