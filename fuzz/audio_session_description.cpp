// Feeds the "sdp" and "candidate" messages of a peer, one per line as the control channel hands
// them on, to what the media session reads them with, for a peer on 127.0.0.1 and one on
// fe80::1. Whatever is taken is checked as the media machinery will read it (a description as
// GStreamer's SDP parser reads the text handed to it, a candidate as a reader that splits it at
// any white space and reads its address as the system's address readers do): no candidate taken
// is anything but host UDP on the peer's address, and every SHA-256 fingerprint of a description
// taken is the peer's. A description loses nothing but candidates. And any description,
// rewritten as this computer rewrites its own, carries exactly this computer's fingerprint, also
// once the media sections it does not take up are turned down.
#include "gui/audio/MediaSessionSdp.h"
#include "gui/audio/peers/ControlLines.h"
#include "net/SecureUtils.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/sdp/sdp.h>
#pragma pop_macro("signals")

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace sdp = brimlock::audio::sdp;
namespace line = brimlock::audio::controlline;

namespace {

const QString kSessionId = QStringLiteral("session-1");
// The digest of the peer's certificate, as the seed descriptions carry it (both ends of the
// session that made them presented the same certificate).
const QString kPeerFingerprint =
    QStringLiteral("c3f96071a0f1917e00e37b77d4914f1b78b3536310146bb8f738c0c3ca3f9f99");
const QByteArray kOwnDigest =
    QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Ends the run, naming the line whose check failed.
void check(bool holds, unsigned line = __builtin_LINE())
{
  if (!holds) {
    std::fprintf(stderr, "check failed at line %u\n", line);
    std::abort();
  }
}

using Address = std::array<unsigned char, 16>;

// What the system's readers of a literal IPv4 or IPv6 address make of the text: the strict one
// and the one that also takes octal, hexadecimal and shortened IPv4 forms. 16 bytes each, IPv4
// in the first 4.
std::vector<Address> literalAddresses(const QByteArray &text)
{
  std::vector<Address> readings;
  Address bytes{};
  if (inet_pton(AF_INET, text.constData(), bytes.data()) == 1 ||
      inet_pton(AF_INET6, text.constData(), bytes.data()) == 1) {
    readings.push_back(bytes);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *found = nullptr;
  if (getaddrinfo(text.constData(), nullptr, &hints, &found) == 0) {
    for (const addrinfo *each = found; each != nullptr; each = each->ai_next) {
      bytes = {};
      if (each->ai_family == AF_INET) {
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in *>(each->ai_addr)->sin_addr, 4);
      } else if (each->ai_family == AF_INET6) {
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6 *>(each->ai_addr)->sin6_addr, 16);
      } else {
        continue;
      }
      readings.push_back(bytes);
    }
    freeaddrinfo(found);
  }
  return readings;
}

QList<QByteArray> whiteSpaceFields(const QByteArray &text)
{
  QList<QByteArray> fields;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool space = i == text.size() || std::strchr(" \t\r\n\v\f", text[i]) != nullptr;
    if (space && start >= 0) {
      fields.append(text.mid(start, i - start));
      start = -1;
    } else if (!space && start < 0) {
      start = i;
    }
  }
  return fields;
}

// The candidate attribute (without "a=") as the media machinery gets it, a C string: when a
// reader that splits it at any white space takes it for a candidate at all, it must be a host
// UDP candidate on the peer's address.
void checkCandidate(const QByteArray &attribute, const QString &peer)
{
  const QList<QByteArray> fields = whiteSpaceFields(QByteArray(attribute.constData()));
  if (fields.size() < 8 || !fields[0].startsWith("candidate:") || fields[6] != "typ") {
    return;
  }
  check(fields[2].compare("udp", Qt::CaseInsensitive) == 0);
  check(fields[7] == "host");
  const std::vector<Address> peerAddress = literalAddresses(peer.toLatin1());
  for (const Address &address : literalAddresses(fields[4])) {
    check(address == peerAddress.front());
  }
}

// The description as GStreamer's SDP parser reads the text handed to it; each attribute with its
// value goes to visit.
void parsedAttributes(const QString &description,
                      const std::function<void(const char *key, const char *value)> &visit)
{
  const QByteArray text = description.toUtf8();
  GstSDPMessage *message = nullptr;
  if (gst_sdp_message_new_from_text(text.constData(), &message) != GST_SDP_OK) {
    if (message != nullptr) {
      gst_sdp_message_free(message);
    }
    return;
  }
  const auto each = [&visit](const GstSDPAttribute *attribute) {
    if (attribute != nullptr && attribute->key != nullptr) {
      visit(attribute->key, attribute->value != nullptr ? attribute->value : "");
    }
  };
  for (guint i = 0; i < gst_sdp_message_attributes_len(message); ++i) {
    each(gst_sdp_message_get_attribute(message, i));
  }
  for (guint m = 0; m < gst_sdp_message_medias_len(message); ++m) {
    const GstSDPMedia *media = gst_sdp_message_get_media(message, m);
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
      each(gst_sdp_media_get_attribute(media, i));
    }
  }
  gst_sdp_message_free(message);
}

// Every SHA-256 fingerprint the parser finds names the digest (true when it finds one), and every
// candidate it finds is host UDP on the peer's address.
bool parsedAsTaken(const QString &description, const QString &hex, const QString &peer)
{
  bool found = false;
  parsedAttributes(description, [&](const char *key, const char *value) {
    if (std::strcmp(key, "candidate") == 0) {
      checkCandidate(QByteArray("candidate:") + value, peer);
      return;
    }
    if (std::strcmp(key, "fingerprint") != 0) {
      return;
    }
    const QList<QByteArray> fields = whiteSpaceFields(value);
    if (fields.isEmpty() || fields[0].compare("sha-256", Qt::CaseInsensitive) != 0) {
      return;
    }
    check(fields.size() == 2 &&
          QString::fromUtf8(fields[1]).remove(QLatin1Char(':')).compare(hex, Qt::CaseInsensitive) == 0);
    found = true;
  });
  return found;
}

qsizetype skipWhiteSpace(const QString &text, qsizetype from)
{
  while (from < text.size() && text[from].unicode() < 128 && text[from] != QChar(0) &&
         std::strchr(" \t\n\v\f\r", text[from].toLatin1()) != nullptr) {
    ++from;
  }
  return from;
}

// The lines as GStreamer's SDP parser reads them: white space before a line and before an
// attribute's name is skipped and a line ends at its first CR.
QStringList linesOf(const QString &text)
{
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString &each : lines) {
    const qsizetype start = skipWhiteSpace(each, 0);
    const qsizetype end = each.indexOf(QLatin1Char('\r'), start);
    each = each.mid(start, end < 0 ? -1 : end - start);
    if (each.startsWith(QLatin1String("a="))) {
      each.remove(2, skipWhiteSpace(each, 2) - 2);
    }
  }
  while (!lines.isEmpty() && lines.last().isEmpty()) {
    lines.removeLast();
  }
  return lines;
}

// What the media session applies of a peer's description: the description with some of its
// candidate lines left out.
void checkTakenDescription(const QString &sent, const QString &taken, const QString &peer)
{
  check(taken.size() <= sent.size() + linesOf(sent).size() + 2);
  const QStringList sentLines = linesOf(sent);
  const QStringList takenLines = linesOf(taken);
  qsizetype next = 0;
  for (const QString &each : takenLines) {
    while (next < sentLines.size() && sentLines[next] != each) {
      check(sentLines[next].startsWith(QLatin1String("a=candidate:")));
      ++next;
    }
    check(next < sentLines.size());
    ++next;
    if (each.startsWith(QLatin1String("a=candidate:"))) {
      check(sdp::admitted(sdp::parseCandidate(each), peer));
    }
  }
  for (; next < sentLines.size(); ++next) {
    check(sentLines[next].startsWith(QLatin1String("a=candidate:")));
  }
  check(sdp::fingerprintMatches(taken, kPeerFingerprint));
  check(parsedAsTaken(taken, kPeerFingerprint, peer));
  for (const char *mid : {"voice", "reference"}) {
    const QString direction = sdp::direction(taken, QLatin1String(mid));
    check(direction.isEmpty() || direction == QLatin1String("sendonly") ||
          direction == QLatin1String("recvonly") || direction == QLatin1String("inactive") ||
          direction == QLatin1String("sendrecv"));
  }
}

// Every fingerprint the parser finds is exactly this one (an attribute without a value names
// none).
void checkParsedFingerprintsExactly(const QString &description, const QByteArray &value)
{
  parsedAttributes(description, [&](const char *key, const char *found) {
    check(std::strcmp(key, "fingerprint") != 0 || *found == '\0' || value == found);
  });
}

// This computer's own description rewritten with its fingerprint, and then with the sections
// it does not take up turned down.
void checkRewrite(const QString &description)
{
  const QString ownHex = QString::fromLatin1(kOwnDigest.toHex());
  bool hadFingerprint = false;
  for (const QString &each : linesOf(description)) {
    hadFingerprint = hadFingerprint || each.startsWith(QLatin1String("a=fingerprint:"));
  }
  const QByteArray ownValue = "sha-256 " + brimlock::formatSSLFingerprint(kOwnDigest, true).toLatin1();
  const QString own = sdp::withFingerprint(description, kOwnDigest);
  check(sdp::fingerprintMatches(own, ownHex) == hadFingerprint);
  checkParsedFingerprintsExactly(own, ownValue);
  const QStringList sectionMids = sdp::mids(own);
  // The directions of the first few sections (each is looked up through the whole description).
  QStringList someMids = sectionMids.first(std::min<qsizetype>(sectionMids.size(), 8));
  someMids.removeDuplicates();
  for (const QStringList &kept :
       {QStringList{}, QStringList{QStringLiteral("voice")}, QStringList{QStringLiteral("reference")},
        QStringList{QStringLiteral("voice"), QStringLiteral("reference")}}) {
    const QString answer = sdp::withInactiveSections(own, kept);
    check(sdp::fingerprintMatches(answer, ownHex) == hadFingerprint);
    if (kept.isEmpty()) {
      checkParsedFingerprintsExactly(answer, ownValue);
    }
    check(sdp::mids(answer) == sectionMids);
    for (const QString &mid : someMids) {
      check(sdp::direction(answer, mid) ==
            (kept.contains(mid) ? sdp::direction(own, mid) : QStringLiteral("inactive")));
    }
  }
}

void take(const QJsonObject &message, const QString &peer)
{
  const sdp::Signal read = sdp::readSignal(message, kSessionId, peer, kPeerFingerprint);
  const QString type = message.value(QLatin1String("type")).toString();
  switch (read.kind) {
  case sdp::Signal::Kind::Refused:
    return;
  case sdp::Signal::Kind::Ignored: {
    const sdp::Candidate candidate =
        sdp::parseCandidate(message.value(QLatin1String("candidate")).toString());
    check(type == QLatin1String("candidate") && candidate.valid && !sdp::admitted(candidate, peer));
    return;
  }
  case sdp::Signal::Kind::Candidate:
    check(type == QLatin1String("candidate") && read.text.size() <= sdp::kMaxCandidateLength);
    check(sdp::admitted(sdp::parseCandidate(read.text), peer));
    checkCandidate(read.text.toUtf8(), peer);
    return;
  case sdp::Signal::Kind::Offer:
  case sdp::Signal::Kind::Answer: {
    const QString sent = message.value(QLatin1String("sdp")).toString();
    check(type == QLatin1String("sdp") && sent.size() <= sdp::kMaxDescriptionLength);
    checkTakenDescription(sent, read.text, peer);
    return;
  }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  line::LineBuffer buffer;
  buffer.append(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
  while (const std::optional<QByteArray> received = buffer.takeLine()) {
    const std::optional<QJsonObject> message = line::readObject(*received);
    if (!message) {
      return 0; // the channel ends the connection
    }
    for (const char *peer : {"127.0.0.1", "fe80::1"}) {
      take(*message, QLatin1String(peer));
    }
    // The description this computer rewrites is the media machinery's, a C string.
    QString description = message->value(QLatin1String("sdp")).toString();
    if (const qsizetype nul = description.indexOf(QChar(0)); nul >= 0) {
      description.truncate(nul);
    }
    if (description.size() <= sdp::kMaxDescriptionLength) {
      checkRewrite(description);
    }
  }
  return 0;
}
