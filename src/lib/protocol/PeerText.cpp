#include "protocol/PeerText.h"

#include <cstdio>

namespace brimlock {

namespace {

// The GUI turns a core log line that holds this marker into a desktop
// notification.
constexpr std::string_view kNotificationMarker = "OSX Notification: ";

// How many bytes at the start of the text spell a character that is a control or
// reorders the text around it, 0 for any other: the C1 controls (U+0080 to U+009F),
// the Arabic letter mark (U+061C), the left-to-right and right-to-left marks
// (U+200E, U+200F), the embeddings and overrides (U+202A to U+202E) and the isolates
// (U+2066 to U+2069), all in UTF-8.
std::size_t hiddenControlLength(std::string_view text)
{
  const auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  if (at(0) == 0xc2 && at(1) >= 0x80 && at(1) <= 0x9f) {
    return 2;
  }
  if (at(0) == 0xd8 && at(1) == 0x9c) {
    return 2;
  }
  if (at(0) == 0xe2 && at(1) == 0x80 &&
      (at(2) == 0x8e || at(2) == 0x8f || (at(2) >= 0xaa && at(2) <= 0xae))) {
    return 3;
  }
  if (at(0) == 0xe2 && at(1) == 0x81 && at(2) >= 0xa6 && at(2) <= 0xa9) {
    return 3;
  }
  return 0;
}

void appendEscaped(std::string &out, unsigned char byte)
{
  char escaped[5];
  std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
  out += escaped;
}

} // namespace

std::string printablePeerText(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (const std::size_t hidden = hiddenControlLength(text.substr(i)); hidden > 0) {
      for (std::size_t k = 0; k < hidden; ++k) {
        appendEscaped(out, static_cast<unsigned char>(text[i + k]));
      }
      i += hidden - 1;
    } else if (byte < 0x20 || byte == 0x7f || byte == '\\') {
      appendEscaped(out, byte);
    } else {
      out += text[i];
    }
  }
  // Peer text never carries the marker: its colon is escaped.
  for (std::size_t at = out.find(kNotificationMarker); at != std::string::npos;
       at = out.find(kNotificationMarker, at)) {
    const std::size_t colon = at + kNotificationMarker.size() - 2;
    out.replace(colon, 1, "\\x3a");
  }
  return out;
}

} // namespace brimlock
