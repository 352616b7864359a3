// The session table: which rows it makes, and when a row expires.

#include "gui/audio/session/SessionTable.h"

#include <gtest/gtest.h>

namespace audio_test {
namespace {

using namespace brimlock::audio;

constexpr std::uint64_t kSecond = 1'000'000'000ULL;
const QString kPeer = QString(64, 'b');

QVariantMap entry(const QString &id, const QString &host = "10.0.0.2")
{
  return {{"id", id}, {"host", host}, {"localAddress", "10.0.0.1"}, {"fingerprint", "ff"}};
}

QString sessionId(int n)
{
  return QStringLiteral("session-%1-000000000").arg(n, 4, 10, QLatin1Char('0'));
}

TEST(SessionTable, MakesRowsForUsableIdsAndListedPeersOnly)
{
  const QVariantList peers{entry(kPeer)};
  struct Case
  {
    const char *what;
    QString peerId;
    QString id;
    QVariantList peers;
    bool made;
  };
  const Case cases[] = {
      {"16 code units", kPeer, QString(16, 'x'), peers, true},
      {"64 code units", kPeer, QString(64, 'x'), peers, true},
      {"15 code units", kPeer, QString(15, 'x'), peers, false},
      {"65 code units", kPeer, QString(65, 'x'), peers, false},
      {"a peer the list does not hold", QString(64, 'c'), QString(16, 'x'), peers, false},
      {"an empty list", kPeer, QString(16, 'x'), {}, false},
  };
  for (const Case &c : cases) {
    SessionTable table;
    EXPECT_EQ(table.create(c.peerId, c.id, c.peers, 5) != nullptr, c.made) << c.what;
  }
}

TEST(SessionTable, RefusesADuplicateIdAndASeventeenthRow)
{
  SessionTable table;
  const QVariantList peers{entry(kPeer)};
  for (int n = 0; n < 16; ++n)
    ASSERT_NE(table.create(kPeer, sessionId(n), peers, 1), nullptr) << n;
  EXPECT_EQ(table.create(kPeer, sessionId(16), peers, 1), nullptr);
  ASSERT_NE(table.take(sessionId(3)), nullptr);
  EXPECT_EQ(table.create(kPeer, sessionId(4), peers, 1), nullptr) << "already held";
  EXPECT_NE(table.create(kPeer, sessionId(16), peers, 1), nullptr) << "room again";
}

TEST(SessionTable, TheLastMatchingEntryOfThePeerListCounts)
{
  SessionTable table;
  const Session *row = table.create(kPeer, sessionId(0),
                                    {entry(kPeer, "10.0.0.7"), entry("other"), entry(kPeer, "10.0.0.9")}, 42);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->peer.host, "10.0.0.9");
  EXPECT_EQ(row->peer.localAddress, "10.0.0.1");
  EXPECT_EQ(row->peer.fingerprint, "ff");
  EXPECT_EQ(row->startedNs, 42u);
  EXPECT_EQ(row->state, SessionState::Requested);
  // An entry that names the peer and nothing else is no peer; the last one decides.
  SessionTable second;
  EXPECT_NE(second.create(kPeer, sessionId(0), {QVariantMap{{"id", kPeer}}}, 1), nullptr);
  EXPECT_EQ(second.create(kPeer, sessionId(1), {QVariantList{}}, 1), nullptr);
}

TEST(SessionTable, ARequestGetsSixtySecondsAnAcceptedSessionFifteenAConnectedOneForever)
{
  const std::uint64_t start = 100 * kSecond;
  struct Case
  {
    SessionState state;
    std::uint64_t now;
    bool expired;
  };
  const Case cases[] = {
      {SessionState::Requested, start + 60 * kSecond, false},
      {SessionState::Requested, start + 60 * kSecond + 1, true},
      {SessionState::Accepted, start + 15 * kSecond, false},
      {SessionState::Accepted, start + 15 * kSecond + 1, true},
      {SessionState::Connected, start + 3600 * kSecond, false},
      // A clock that went back expires every row.
      {SessionState::Requested, start - 1, true},
      {SessionState::Connected, start - 1, true},
  };
  for (const Case &c : cases) {
    Session row;
    row.state = c.state;
    row.startedNs = start;
    EXPECT_EQ(SessionTable::expired(row, c.now), c.expired)
        << static_cast<int>(c.state) << " at " << (c.now - start);
  }
}

TEST(SessionTable, ListsExpiredRowsInIdOrder)
{
  SessionTable table;
  const QVariantList peers{entry(kPeer)};
  table.create(kPeer, sessionId(2), peers, 0);
  table.create(kPeer, sessionId(0), peers, 0);
  table.create(kPeer, sessionId(1), peers, 0)->state = SessionState::Connected;
  EXPECT_EQ(table.expiredIds(61 * kSecond), (QStringList{sessionId(0), sessionId(2)}));
  EXPECT_TRUE(table.expiredIds(60 * kSecond).isEmpty());
}

TEST(SessionTable, KnowsWhetherAVoiceRecipientIsLeft)
{
  SessionTable table;
  const QVariantList peers{entry(kPeer)};
  table.create(kPeer, sessionId(0), peers, 0)->roles.receiveReference = true;
  EXPECT_FALSE(table.anyVoiceRecipient());
  table.create(kPeer, sessionId(1), peers, 0)->roles.sendVoice = true;
  EXPECT_TRUE(table.anyVoiceRecipient());
  table.take(sessionId(1));
  EXPECT_FALSE(table.anyVoiceRecipient());
  EXPECT_EQ(table.takeAll().size(), 1u);
  EXPECT_TRUE(table.rows().empty());
}

// One voice and one reference at a time on a recipient, counting the requests that wait for
// consent; the pipelines count only once accepted.
TEST(SessionTable, ARecipientIsBusyWithOneVoiceAndOneReferenceAtATime)
{
  SessionTable table;
  const QVariantList peers{entry(kPeer)};
  Session *voice = table.create(kPeer, sessionId(0), peers, 0);
  voice->roles = {true, false, true, false, false};
  EXPECT_TRUE(table.busyFor(true, false));
  EXPECT_TRUE(table.busyFor(true, true));
  EXPECT_FALSE(table.busyFor(false, true));
  EXPECT_FALSE(table.holdsPipeline(true)) << "still waiting for consent";
  voice->state = SessionState::Accepted;
  EXPECT_TRUE(table.holdsPipeline(true));
  EXPECT_FALSE(table.holdsPipeline(false));

  Session *reference = table.create(kPeer, sessionId(1), peers, 0);
  reference->roles = {true, false, false, true, false};
  EXPECT_TRUE(table.busyFor(false, true));
  EXPECT_FALSE(table.holdsPipeline(false));
  reference->state = SessionState::Connected;
  EXPECT_TRUE(table.holdsPipeline(false));
  // A source's rows make it busy with nothing.
  SessionTable source;
  source.create(kPeer, sessionId(0), peers, 0)->roles = {false, true, false, false, true};
  EXPECT_FALSE(source.busyFor(true, true));
}

} // namespace
} // namespace audio_test
