#pragma once

// The parts of a session description and of its candidates that the media session reads or
// rewrites itself. Descriptions are SDP text; lines end with CRLF (a bare LF is read too) and
// rewritten descriptions are written with CRLF. A line is read as the media machinery reads it:
// white space before it and before an attribute's name is skipped, and it ends at its first CR.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace brimlock::audio::sdp {

// The description with every "a=fingerprint:" line replaced by the SHA-256 digest given
// ("a=fingerprint:sha-256 " and upper-case hexadecimal with colons).
QString withFingerprint(const QString &description, const QByteArray &sha256);

// True when the description carries at least one SHA-256 fingerprint and every SHA-256
// fingerprint in it names the expected digest (hexadecimal without separators, any case) and
// nothing more. Fingerprints of other algorithms are not read.
bool fingerprintMatches(const QString &description, const QString &expected);

// The "a=mid:" of each media section in order (empty for a section without one).
QStringList mids(const QString &description);

// The direction attribute of the media section with that mid: "sendonly", "recvonly",
// "inactive" or "sendrecv" (also when none is given); empty when there is no such section.
QString direction(const QString &description, const QString &mid);

// The description with every media section whose mid is not in kept set to "inactive".
QString withInactiveSections(const QString &description, const QStringList &kept);

// One ICE candidate attribute, "candidate:<foundation> <component> <transport> <priority>
// <address> <port> typ <type> …", with or without a leading "a=".
struct Candidate
{
  bool valid = false; // has all the fields above
  QString attribute;  // without "a="
  QString transport;  // as written
  QString address;    // as written
  QString type;       // as written
};
Candidate parseCandidate(const QString &line);

// A host UDP candidate whose address is a literal IP address equal to peerAddress.
bool admitted(const Candidate &candidate, const QString &peerAddress);

// The description without the candidates that are not admitted; nothing when one of its
// candidate lines cannot be read.
std::optional<QString> withAdmittedCandidates(const QString &description, const QString &peerAddress);

// The longest "sdp" and "candidate" texts read, in UTF-16 code units.
constexpr qsizetype kMaxDescriptionLength = 32768;
constexpr qsizetype kMaxCandidateLength = 2048;

// One "sdp" or "candidate" message from the peer, as the media session takes it. A field that is
// missing or not a string reads as empty.
struct Signal
{
  enum class Kind {
    // Another session id (compared exactly), another "type", an "sdpType" other than "offer" or
    // "answer", a text too long or holding a NUL character, or a candidate that cannot be read;
    // a description without the peer's SHA-256 fingerprint or with a candidate line that cannot
    // be read.
    Refused,
    // A candidate that is not admitted.
    Ignored,
    // An admitted candidate: text is its attribute without "a=", mid as sent.
    Candidate,
    // A description: text is the description without the candidates that are not admitted.
    Offer,
    Answer,
  };
  Kind kind = Kind::Refused;
  QString text;
  QString mid;
};
Signal readSignal(const QJsonObject &message, const QString &sessionId, const QString &peerAddress,
                  const QString &peerFingerprint);

} // namespace brimlock::audio::sdp
