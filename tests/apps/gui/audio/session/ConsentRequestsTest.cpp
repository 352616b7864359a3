// The requests of other computers' sources: which are refused at once and why, what a waiting
// request shows the page, and what the user's acceptance changes.

#include "gui/audio/session/ConsentRequests.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace audio_test {
namespace {

using namespace brimlock::audio;
using Request = brimlock::audio::sessionmessage::Request;

const QString kSource = QString(64, 'a');
const QVariantList kPeers{QVariantMap{{"id", kSource}, {"host", "10.0.0.2"}, {"fingerprint", "ab12"}}};

QString sessionId(char c)
{
  return QString(36, QLatin1Char(c));
}

TEST(ConsentRequests, ABusyRecipientOrAMissingDriverRefusesAtOnce)
{
  struct Case
  {
    const char *what;
    Request waiting;
    Request asked;
    bool driver;
    std::optional<AudioError> refusal;
  };
  const Case cases[] = {
      {"a second voice", {true, false, {}}, {true, false, {}}, true, AudioError::ReceiverBusy},
      {"a second reference", {false, true, {}}, {false, true, {}}, true, AudioError::ReceiverBusy},
      {"busy comes before the driver", {true, false, {}}, {true, false, {}}, false, AudioError::ReceiverBusy},
      {"a reference beside a voice", {true, false, {}}, {false, true, {}}, true, std::nullopt},
      {"a voice without the driver",
       {false, true, {}},
       {true, false, {}},
       false,
       AudioError::DriverNotInstalled},
      {"a reference without the driver", {true, false, {}}, {false, true, {}}, false, std::nullopt},
  };
  for (const Case &c : cases) {
    SessionTable table;
    ConsentRequests consents(table);
    ASSERT_NE(consents.admit(kSource, sessionId('1'), c.waiting, kPeers, "bridge", 0), nullptr) << c.what;
    EXPECT_EQ(consents.refusal(c.asked, c.driver), c.refusal) << c.what;
  }
}

TEST(ConsentRequests, AWaitingRequestShowsWhoAsksAndForWhat)
{
  SessionTable table;
  ConsentRequests consents(table);
  consents.admit(kSource, sessionId('2'), {false, true, "speakers"}, kPeers, "bridge", 0);
  consents.admit(kSource, sessionId('1'), {true, true, "speakers"}, kPeers, "bridge", 0);
  consents.admit(kSource, sessionId('3'), {true, false, {}}, kPeers, "bridge", 0)->state =
      SessionState::Accepted;
  const QVariantList pending = consents.pending();
  ASSERT_EQ(pending.size(), 2);
  const QVariantMap first = pending.value(0).toMap();
  EXPECT_EQ(first.value("id"), sessionId('1'));
  EXPECT_EQ(first.value("peerId"), kSource);
  EXPECT_EQ(first.value("name"), "aaaaaaaaaaaa");
  EXPECT_EQ(first.value("host"), "10.0.0.2");
  EXPECT_EQ(first.value("fingerprint"), "ab12");
  EXPECT_EQ(first.value("kind"), "microphoneAndReference");
  EXPECT_EQ(first.value("outputId"), "speakers");
  EXPECT_EQ(pending.value(1).toMap().value("kind"), "reference");
  EXPECT_EQ(consents.waiting(sessionId('3')), nullptr) << "accepted already";
  EXPECT_EQ(consents.waiting(sessionId('9')), nullptr);
}

TEST(ConsentRequests, TheUsersReferenceDeviceReplacesTheSourcesChoiceOnlyWhenNamed)
{
  SessionTable table;
  ConsentRequests consents(table);
  Session *row = consents.admit(kSource, sessionId('1'), {true, true, "speakers"}, kPeers, "bridge", 5);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->roles.incoming);
  EXPECT_EQ(row->playbackOutputId, "bridge");
  ConsentRequests::accept(*row, {}, 9);
  EXPECT_EQ(row->outputId, "speakers");
  EXPECT_EQ(row->state, SessionState::Accepted);
  EXPECT_EQ(row->startedNs, 9u);
  ConsentRequests::accept(*row, "headset", 10);
  EXPECT_EQ(row->outputId, "headset");

  Session *voiceOnly =
      consents.admit(kSource, sessionId('2'), {true, false, "speakers"}, kPeers, "bridge", 5);
  ConsentRequests::accept(*voiceOnly, "headset", 10);
  EXPECT_EQ(voiceOnly->outputId, "speakers") << "no reference to capture";
}

} // namespace
} // namespace audio_test
