// What the media session reads from and rewrites in descriptions and candidates itself: which
// candidates of the peer it uses, and the fingerprint it writes.

#include "gui/audio/MediaSessionSdp.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

namespace audio_test {
namespace {

using namespace brimlock::audio;

TEST(MediaSessionSdp, OnlyHostUdpCandidatesOnThePeersAddressAreAdmitted)
{
  struct Case
  {
    const char *candidate;
    const char *peer;
    bool valid;
    bool admitted;
  };
  const std::vector<Case> cases{
      {"a=candidate:1 1 UDP 2015364095 127.0.0.1 24802 typ host", "127.0.0.1", true, true},
      {"candidate:1 1 udp 2015364095 127.0.0.1 24802 typ host generation 0", "127.0.0.1", true, true},
      {"a=candidate:1 1 UDP 2015364095 0:0:0:0:0:0:0:1 24802 typ host", "::1", true, true},
      {"a=candidate:1 1 UDP 2015364095 192.0.2.7 24802 typ host", "127.0.0.1", true, false},
      {"a=candidate:1 1 UDP 2015364095 ::1 24802 typ host", "127.0.0.1", true, false},
      {"a=candidate:1 1 UDP 1679819007 127.0.0.1 24802 typ srflx raddr 0.0.0.0 rport 0", "127.0.0.1", true,
       false},
      {"a=candidate:1 1 UDP 16777215 127.0.0.1 24802 typ relay raddr 0.0.0.0 rport 0", "127.0.0.1", true,
       false},
      {"a=candidate:1 1 TCP 1015022079 127.0.0.1 9 typ host tcptype active", "127.0.0.1", true, false},
      {"a=candidate:1 1 UDP 2015364095 peer.local 24802 typ host", "127.0.0.1", true, false},
      {"a=candidate:1 1 UDP 2015364095 127.0.0.1 24802", "127.0.0.1", false, false},
      {"a=candidate:1 1 UDP 2015364095 127.0.0.1 port typ host", "127.0.0.1", false, false},
      {"a=candidate:1 1 UDP 2015364095 127.0.0.1 24802 type host", "127.0.0.1", false, false},
      {"a=ice-ufrag:1 1 UDP 2015364095 127.0.0.1 24802 typ host", "127.0.0.1", false, false},
  };
  for (const Case &c : cases) {
    const sdp::Candidate candidate = sdp::parseCandidate(QString::fromLatin1(c.candidate));
    EXPECT_EQ(candidate.valid, c.valid) << c.candidate;
    EXPECT_EQ(sdp::admitted(candidate, QString::fromLatin1(c.peer)), c.admitted)
        << c.candidate << " for " << c.peer;
  }
}

TEST(MediaSessionSdp, ADescriptionKeepsItsAdmittedCandidatesAndLosesTheOthers)
{
  const QString description = QStringLiteral("v=0\r\n"
                                             "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                             "a=mid:voice\r\n"
                                             "a=candidate:1 1 UDP 2015364095 10.1.1.1 50000 typ host\r\n"
                                             "a=candidate:2 1 UDP 2015364095 127.0.0.1 50001 typ host\r\n"
                                             "a=candidate:3 1 UDP 1679819007 127.0.0.1 50002 typ srflx\r\n"
                                             "a=end-of-candidates\r\n");
  const std::optional<QString> kept = sdp::withAdmittedCandidates(description, QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, QStringLiteral("v=0\r\n"
                                  "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                  "a=mid:voice\r\n"
                                  "a=candidate:2 1 UDP 2015364095 127.0.0.1 50001 typ host\r\n"
                                  "a=end-of-candidates\r\n"));
  EXPECT_EQ(
      sdp::withAdmittedCandidates(QString(description).replace("\r\n", "\n"), QStringLiteral("127.0.0.1")),
      kept)
      << "bare line feeds";

  const QString unreadable = description + QStringLiteral("a=candidate:4 1 UDP\r\n");
  EXPECT_FALSE(sdp::withAdmittedCandidates(unreadable, QStringLiteral("127.0.0.1")).has_value());
}

TEST(MediaSessionSdp, TheFingerprintWrittenIsTheCertificatesSha256)
{
  const QString description = QStringLiteral("v=0\r\n"
                                             "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                             "a=fingerprint:sha-256 AB:CD\r\n"
                                             "m=audio 9 UDP/TLS/RTP/SAVPF 97\r\n"
                                             "a=fingerprint:sha-1 01:02\r\n");
  const QByteArray digest =
      QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  const QString line = QStringLiteral("a=fingerprint:sha-256 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                                      "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");
  const QString rewritten = sdp::withFingerprint(description, digest);
  EXPECT_EQ(rewritten, "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n" + line +
                           "\r\nm=audio 9 UDP/TLS/RTP/SAVPF 97\r\n" + line + "\r\n");
  EXPECT_TRUE(sdp::fingerprintMatches(rewritten, QString::fromLatin1(digest.toHex())));
  EXPECT_TRUE(sdp::fingerprintMatches(rewritten, QString::fromLatin1(digest.toHex().toUpper())));
  EXPECT_FALSE(sdp::fingerprintMatches(description, QString::fromLatin1(digest.toHex())));
}

TEST(MediaSessionSdp, ASha256FingerprintNamesItsDigestAndNothingMore)
{
  const QString expected = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  const QString good = QStringLiteral("a=fingerprint:sha-256 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                                      "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");
  const struct
  {
    const char *name;
    QString extra;
    bool matches;
  } cases[] = {
      {"the digest alone", QString(), true},
      {"the digest spaced out", QStringLiteral("a=fingerprint:SHA-256   ") + expected, true},
      {"another algorithm", QStringLiteral("a=fingerprint:sha-1 01:02"), true},
      {"another digest", QStringLiteral("a=fingerprint:sha-256 01:02"), false},
      {"more after the digest", good + QStringLiteral(" 0.0.0.0"), false},
      {"a digest set off by a tab", QStringLiteral("a=fingerprint:sha-256\t01:02"), false},
      {"no digest", QStringLiteral("a=fingerprint:sha-256"), false},
  };
  for (const auto &c : cases) {
    QString description =
        QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n") + good + QStringLiteral("\r\n");
    if (!c.extra.isEmpty()) {
      description += c.extra + QStringLiteral("\r\n");
    }
    EXPECT_EQ(sdp::fingerprintMatches(description, expected), c.matches) << c.name;
  }
}

TEST(MediaSessionSdp, LinesAreReadAsTheMediaMachineryReadsThem)
{
  // White space before a line and before an attribute's name is skipped and a line ends at its
  // first CR, so these are two candidates on another address, a candidate on the peer's address
  // and two more fingerprints.
  const QString good = QStringLiteral("a=fingerprint:sha-256 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                                      "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");
  const QString expected = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  const QString description =
      QStringLiteral("v=0\r\n"
                     "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n") +
      good +
      QStringLiteral("\r\n"
                     " a=candidate:1 1 UDP 2015364095 10.9.9.9 50000 typ host\r\n"
                     "a= \tcandidate:3 1 UDP 2015364095 10.9.9.9 50002 typ host\r\n"
                     "a=candidate:2 1 UDP 2015364095 127.0.0.1 50001 typ host\r junk\r\n"
                     "\r\ta=fingerprint:sha-256 01:02\r\n"
                     "a=\tfingerprint:sha-256 03:04\r\n");
  EXPECT_FALSE(sdp::fingerprintMatches(description, expected));
  const std::optional<QString> kept = sdp::withAdmittedCandidates(description, QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n") + good +
                       QStringLiteral("\r\n"
                                      "a=candidate:2 1 UDP 2015364095 127.0.0.1 50001 typ host\r\n"
                                      "a=fingerprint:sha-256 01:02\r\n"
                                      "a=fingerprint:sha-256 03:04\r\n"));
  const QString rewritten = sdp::withFingerprint(description, QByteArray::fromHex(expected.toLatin1()));
  EXPECT_EQ(rewritten.count(good), 3);
  EXPECT_TRUE(sdp::fingerprintMatches(rewritten, expected));
}

TEST(MediaSessionSdp, TextsHoldingANulCharacterAreRefused)
{
  // The media machinery would take each text only up to the NUL: the description without the
  // fingerprint that was checked, the candidate without what follows.
  const QString fingerprint =
      QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  const QString description = QStringLiteral("v=0\r\n"
                                             "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                             "a=mid:voice\r\n"
                                             "a=fingerprint:sha-256 ") +
                              fingerprint + QStringLiteral("\r\n");
  const QString candidate = QStringLiteral("a=candidate:1 1 UDP 2015364095 127.0.0.1 24802 typ host");
  const QString nul(QChar(0));
  const auto read = [&fingerprint](const QString &field, const QString &text) {
    QJsonObject message{{"sessionId", "session-1"}, {"mid", "voice"}, {field, text}};
    message.insert("type", field == QLatin1String("sdp") ? "sdp" : "candidate");
    message.insert("sdpType", "offer");
    return sdp::readSignal(message, QStringLiteral("session-1"), QStringLiteral("127.0.0.1"), fingerprint)
        .kind;
  };
  using Kind = sdp::Signal::Kind;
  EXPECT_EQ(read("sdp", description), Kind::Offer);
  EXPECT_EQ(read("sdp", QStringLiteral("v=0\r\n") + nul + description.mid(5)), Kind::Refused);
  EXPECT_EQ(read("candidate", candidate), Kind::Candidate);
  EXPECT_EQ(read("candidate", candidate + nul + QStringLiteral(" generation 0")), Kind::Refused);
}

} // namespace
} // namespace audio_test
