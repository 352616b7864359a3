#include "protocol/PeerText.h"

#include <cstdio>

namespace brimlock {

namespace {

// The GUI turns a core log line that holds this marker into a desktop
// notification.
constexpr std::string_view kNotificationMarker = "OSX Notification: ";

} // namespace

std::string printablePeerText(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || byte == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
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
