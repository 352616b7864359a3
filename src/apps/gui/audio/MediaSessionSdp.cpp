#include "gui/audio/MediaSessionSdp.h"

#include "net/SecureUtils.h"

#include <QHostAddress>

#include <utility>

namespace brimlock::audio::sdp {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QLatin1String kFingerprint("a=fingerprint:");
const QLatin1String kCandidate("a=candidate:");
const QLatin1String kMid("a=mid:");

bool isAsciiSpace(QChar c)
{
  return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

qsizetype skipAsciiSpace(const QString &text, qsizetype from)
{
  while (from < text.size() && isAsciiSpace(text[from])) {
    ++from;
  }
  return from;
}

// The lines as the media machinery reads them: white space before a line and before an
// attribute's name is skipped, and a line ends at its first CR, whatever follows up to the LF is
// not read. Read otherwise, a line such as " a=candidate:…" or "a= candidate:…" would pass here
// as no candidate and yet reach the machinery as one.
QStringList linesOf(const QString &description)
{
  QStringList lines = description.split(QLatin1Char('\n'));
  for (QString &line : lines) {
    const qsizetype start = skipAsciiSpace(line, 0);
    const qsizetype end = line.indexOf(QLatin1Char('\r'), start);
    line = line.mid(start, end < 0 ? -1 : end - start);
    if (line.startsWith(QLatin1String("a="))) {
      line.remove(2, skipAsciiSpace(line, 2) - 2);
    }
  }
  while (!lines.isEmpty() && lines.last().isEmpty()) {
    lines.removeLast();
  }
  return lines;
}

QString joined(const QStringList &lines)
{
  return lines.join(kCrLf) + kCrLf;
}

// The media machinery takes texts as C strings, which end at the first NUL: it would apply less
// than was checked here (a description without the fingerprint that was found after the NUL).
bool takenOnlyInPart(const QString &text)
{
  return text.contains(QChar(0));
}

} // namespace

QString withFingerprint(const QString &description, const QByteArray &sha256)
{
  QStringList lines = linesOf(description);
  for (QString &line : lines) {
    if (line.startsWith(kFingerprint)) {
      line = kFingerprint + QStringLiteral("sha-256 ") + formatSSLFingerprint(sha256, true);
    }
  }
  return joined(lines);
}

bool fingerprintMatches(const QString &description, const QString &expected)
{
  bool found = false;
  for (const QString &line : linesOf(description)) {
    if (!line.startsWith(kFingerprint)) {
      continue;
    }
    // Split at any white space, as the media machinery may read it: a SHA-256 fingerprint whose
    // digest is followed by more, or set off by a tab, names no other digest unseen.
    const QStringList parts =
        line.mid(kFingerprint.size()).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts[0].compare(QLatin1String("sha-256"), Qt::CaseInsensitive) != 0) {
      continue;
    }
    if (parts.size() != 2) {
      return false;
    }
    QString value = parts[1];
    value.remove(QLatin1Char(':'));
    if (value.compare(expected, Qt::CaseInsensitive) != 0) {
      return false;
    }
    found = true;
  }
  return found;
}

QStringList mids(const QString &description)
{
  QStringList result;
  for (const QString &line : linesOf(description)) {
    if (line.startsWith(QLatin1String("m="))) {
      result.append(QString());
    } else if (line.startsWith(kMid) && !result.isEmpty()) {
      result.last() = line.mid(kMid.size()).trimmed();
    }
  }
  return result;
}

QString direction(const QString &description, const QString &mid)
{
  static const QStringList directions{QStringLiteral("sendonly"), QStringLiteral("recvonly"),
                                      QStringLiteral("inactive"), QStringLiteral("sendrecv")};
  bool inMedia = false;
  QString sectionMid;
  QString sectionDirection;
  const auto finish = [&]() -> QString {
    if (inMedia && sectionMid == mid) {
      return sectionDirection.isEmpty() ? QStringLiteral("sendrecv") : sectionDirection;
    }
    return QString();
  };
  for (const QString &line : linesOf(description)) {
    if (line.startsWith(QLatin1String("m="))) {
      if (const QString found = finish(); !found.isEmpty()) {
        return found;
      }
      inMedia = true;
      sectionMid.clear();
      sectionDirection.clear();
    } else if (inMedia && line.startsWith(kMid)) {
      sectionMid = line.mid(kMid.size()).trimmed();
    } else if (inMedia && line.startsWith(QLatin1String("a=")) && directions.contains(line.mid(2))) {
      sectionDirection = line.mid(2);
    }
  }
  return finish();
}

QString withInactiveSections(const QString &description, const QStringList &kept)
{
  static const QStringList directions{QStringLiteral("a=sendonly"), QStringLiteral("a=recvonly"),
                                      QStringLiteral("a=inactive"), QStringLiteral("a=sendrecv")};
  const QStringList sectionMids = mids(description);
  QStringList lines;
  int section = -1;
  bool directionWritten = false;
  const auto finishSection = [&] {
    if (section >= 0 && !kept.contains(sectionMids[section]) && !directionWritten) {
      lines.append(QStringLiteral("a=inactive"));
    }
  };
  for (const QString &line : linesOf(description)) {
    if (line.startsWith(QLatin1String("m="))) {
      finishSection();
      ++section;
      directionWritten = false;
    } else if (section >= 0 && !kept.contains(sectionMids[section]) && directions.contains(line)) {
      if (!directionWritten) {
        lines.append(QStringLiteral("a=inactive"));
        directionWritten = true;
      }
      continue;
    }
    lines.append(line);
  }
  finishSection();
  return joined(lines);
}

Candidate parseCandidate(const QString &line)
{
  Candidate candidate;
  candidate.attribute = line.startsWith(QLatin1String("a=")) ? line.mid(2) : line;
  if (!candidate.attribute.startsWith(QLatin1String("candidate:"))) {
    return candidate;
  }
  const QStringList fields = candidate.attribute.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (fields.size() < 8 || fields[6] != QLatin1String("typ")) {
    return candidate;
  }
  bool numbers = true;
  for (const int index : {1, 3, 5}) {
    bool ok = false;
    fields[index].toULongLong(&ok);
    numbers = numbers && ok;
  }
  if (!numbers) {
    return candidate;
  }
  candidate.transport = fields[2];
  candidate.address = fields[4];
  candidate.type = fields[7];
  candidate.valid = true;
  return candidate;
}

bool admitted(const Candidate &candidate, const QString &peerAddress)
{
  QHostAddress address;
  return candidate.valid && candidate.type == QLatin1String("host") &&
         candidate.transport.compare(QLatin1String("udp"), Qt::CaseInsensitive) == 0 &&
         address.setAddress(candidate.address) && address == QHostAddress(peerAddress);
}

std::optional<QString> withAdmittedCandidates(const QString &description, const QString &peerAddress)
{
  QStringList kept;
  for (const QString &line : linesOf(description)) {
    if (line.startsWith(kCandidate)) {
      const Candidate candidate = parseCandidate(line);
      if (!candidate.valid) {
        return std::nullopt;
      }
      if (!admitted(candidate, peerAddress)) {
        continue;
      }
    }
    kept.append(line);
  }
  return joined(kept);
}

Signal readSignal(const QJsonObject &message, const QString &sessionId, const QString &peerAddress,
                  const QString &peerFingerprint)
{
  const auto field = [&message](const char *name) { return message.value(QLatin1String(name)).toString(); };
  Signal read;
  if (field("sessionId") != sessionId) {
    return read;
  }
  const QString type = field("type");
  if (type == QLatin1String("candidate")) {
    const QString line = field("candidate");
    if (line.size() > kMaxCandidateLength || takenOnlyInPart(line)) {
      return read;
    }
    const Candidate candidate = parseCandidate(line);
    if (!candidate.valid) {
      return read;
    }
    if (!admitted(candidate, peerAddress)) {
      // Another interface of the peer, or a kind of candidate the session does not use.
      read.kind = Signal::Kind::Ignored;
      return read;
    }
    read.kind = Signal::Kind::Candidate;
    read.text = candidate.attribute;
    read.mid = field("mid");
    return read;
  }
  if (type != QLatin1String("sdp")) {
    return read;
  }
  const QString text = field("sdp");
  const QString sdpType = field("sdpType");
  if (text.size() > kMaxDescriptionLength || takenOnlyInPart(text)) {
    return read;
  }
  const bool offer = sdpType == QLatin1String("offer");
  if (!offer && sdpType != QLatin1String("answer")) {
    return read;
  }
  if (!fingerprintMatches(text, peerFingerprint)) {
    return read;
  }
  std::optional<QString> kept = withAdmittedCandidates(text, peerAddress);
  if (!kept) {
    return read;
  }
  read.kind = offer ? Signal::Kind::Offer : Signal::Kind::Answer;
  read.text = std::move(*kept);
  return read;
}

} // namespace brimlock::audio::sdp
