// Feeds a peer's byte stream, in the pieces a socket delivers, to the audio control channel's
// framing as the channel reads it once the peer is trusted. Lines come out in order and exactly
// as sent, nothing is lost or kept twice, and the connection ends once an unfinished line is too
// long or a line is no JSON object. The first line must be a valid hello, whose name comes out
// as plain text within its length; every later line is an object the channel hands on, and the
// line it makes of that object again holds one line feed, at its end, and reads back as the same
// object.
#include "FuzzInput.h"
#include "gui/audio/peers/ControlLines.h"
#include "gui/base/PeerText.h"

#include <QByteArray>
#include <QJsonObject>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace line = brimlock::audio::controlline;

namespace {

// Ends the run, naming the line whose check failed.
void check(bool holds, unsigned line = __builtin_LINE())
{
  if (!holds) {
    std::fprintf(stderr, "check failed at line %u\n", line);
    std::abort();
  }
}

// The object as the channel would send it, read back as the peer reads it.
std::optional<QJsonObject> sentAndRead(const QJsonObject &object)
{
  const QByteArray sent = line::lineOf(object);
  check(sent.indexOf('\n') == sent.size() - 1);
  return line::readObject(sent.chopped(1));
}

// Whether the line ends the connection.
bool endsConnection(const QByteArray &received, bool &ready)
{
  const std::optional<QJsonObject> object = line::readObject(received);
  if (!object) {
    return true;
  }
  check(sentAndRead(*object) == object);
  if (ready) {
    return false;
  }
  const std::optional<QString> name = line::readHello(*object);
  if (!name) {
    return true;
  }
  check(name->size() <= line::kMaxNameLength && brimlock::gui::plainPeerText(*name) == *name);
  const std::optional<QJsonObject> ownHello = sentAndRead(line::hello(*name));
  check(ownHello && line::readHello(*ownHello) == name);
  ready = true;
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::size_t piece = 0;
  std::string input;
  if (!fuzz::splitInput(data, size, piece, input)) {
    return 0;
  }
  line::LineBuffer buffer;
  bool ready = false;
  std::size_t taken = 0; // bytes of the input taken as lines, line feeds included
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::size_t delivered = std::min(input.size(), at + piece);
    buffer.append(QByteArray(input.data() + at, static_cast<qsizetype>(delivered - at)));
    while (const std::optional<QByteArray> received = buffer.takeLine()) {
      const std::size_t length = static_cast<std::size_t>(received->size());
      check(taken + length < delivered && input.compare(taken, length, received->constData(), length) == 0 &&
            input[taken + length] == '\n');
      taken += length + 1;
      if (endsConnection(*received, ready)) {
        return 0;
      }
    }
    // What waits is the rest of the input delivered so far, without a line feed (the bytes
    // before this piece were looked at already).
    check(taken + static_cast<std::size_t>(buffer.size()) == delivered &&
          input.find('\n', std::max(taken, at)) >= delivered);
    if (buffer.size() > line::kMaxLineBytes) {
      return 0;
    }
  }
  return 0;
}
