// Feeds arbitrary datagrams to the multicast DNS reader of audio discovery: every entry it hands
// out lies inside the datagram, and every name in it (at any position) is skipped and decoded
// within the message and the limits of the name buffer. AddressSanitizer catches any read
// outside the received bytes.
#include "gui/audio/peers/MdnsWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mdns = brimlock::audio::mdns;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // An exact copy, so that a read past the datagram lands outside the allocation.
  const std::vector<std::uint8_t> datagram(data, data + size);
  const mdns::Message message(datagram);

  mdns::readMessage(message, [&](const mdns::Entry &entry) {
    if (entry.namePosition >= message.size() || entry.dataPosition + entry.dataLength > message.size()) {
      std::abort();
    }
    const std::string name = mdns::decodeName(message, entry.namePosition);
    if (name.size() > mdns::kNameBufferSize) {
      std::abort();
    }
    if (entry.type == mdns::kTypeSrv && entry.dataLength >= 8) {
      mdns::decodeName(message, entry.dataPosition + 6);
    }
  });

  for (std::size_t position = 0; position <= message.size(); ++position) {
    const std::ptrdiff_t end = mdns::skipName(message, position);
    if (end > static_cast<std::ptrdiff_t>(message.size()) ||
        (end >= 0 && end <= static_cast<std::ptrdiff_t>(position))) {
      std::abort();
    }
    const std::string name = mdns::decodeName(message, position);
    if (name.size() > mdns::kNameBufferSize || (end < 0 && !name.empty())) {
      std::abort();
    }
  }
  return 0;
}
