#pragma once

// The audio control channel's stream apart from its sockets: compact JSON objects, one per line
// ended by a line feed, the first of them each end's hello ({"type":"hello","version":1,
// "name":<host name>}). What a peer sends is read here; the channel feeds in the bytes its socket
// delivers and acts on what comes out.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace brimlock::audio::controlline {

// At most this many bytes of an unfinished line are kept, and a line sent, line feed included,
// is at most this long.
constexpr qsizetype kMaxLineBytes = 65536;
constexpr int kProtocolVersion = 1;
// A hello name has at most this many UTF-16 code units.
constexpr qsizetype kMaxNameLength = 256;

// The bytes received and not yet taken as lines.
class LineBuffer
{
public:
  void append(const QByteArray &bytes);
  // The next complete line without its line feed, taken out of the buffer; nothing while no line
  // feed waits.
  std::optional<QByteArray> takeLine();
  // How many bytes wait that were not taken as lines.
  qsizetype size() const { return m_bytes.size() - m_start; }

private:
  QByteArray m_bytes;
  // Where the bytes not yet taken begin, and how far they are known to hold no line feed: bytes
  // arriving one at a time are searched once, not again with every arrival.
  qsizetype m_start = 0;
  qsizetype m_searched = 0;
};

// The line as the JSON object it must be; nothing for anything else, an empty line included.
std::optional<QJsonObject> readObject(const QByteArray &line);

// The peer's name, as plain text, when the object is a valid hello: "type" the string "hello",
// "version" the number 1 and "name" (a missing value or one of another JSON type reads as empty)
// at most kMaxNameLength long. Nothing otherwise.
std::optional<QString> readHello(const QJsonObject &object);

QJsonObject hello(const QString &name);

// The line an object is sent as: compact JSON and a line feed.
QByteArray lineOf(const QJsonObject &object);

} // namespace brimlock::audio::controlline
