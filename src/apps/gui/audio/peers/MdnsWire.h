#pragma once

// The multicast DNS messages of audio discovery, read and written in fixed buffers: names with
// compression pointers, the browsing query and the message that announces, answers and says
// goodbye. Nothing here allocates but the decoded name text; no read leaves the message given.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace brimlock::audio::mdns {

inline constexpr std::uint16_t kPort = 5353;
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kNameBufferSize = 512;
// Label reads per name, counting the terminating zero.
inline constexpr int kMaxLabelReads = 65;
// Compression pointers followed in a row before a label is found.
inline constexpr int kMaxPointersInARow = 16;
inline constexpr std::uint32_t kTtl = 30;

inline constexpr std::uint16_t kTypeA = 1;
inline constexpr std::uint16_t kTypePtr = 12;
inline constexpr std::uint16_t kTypeTxt = 16;
inline constexpr std::uint16_t kTypeAaaa = 28;
inline constexpr std::uint16_t kTypeSrv = 33;
inline constexpr std::uint16_t kTypeAny = 255;
inline constexpr std::uint16_t kClassIn = 1;
inline constexpr std::uint16_t kClassAny = 255;

inline constexpr std::string_view kServiceType = "_tolvane-audio._tcp.local.";

using Message = std::span<const std::uint8_t>;

// The position just past the name at `position`: 2 bytes after its first compression pointer, or
// 1 byte after its terminating zero. -1 when the name cannot be read.
std::ptrdiff_t skipName(Message message, std::size_t position);

// The name at `position` as dotted text, each label followed by "." and copied as its bytes are,
// cut at 512 bytes. Empty when the name cannot be read.
std::string decodeName(Message message, std::size_t position);

// One question or record of a received message.
struct Entry
{
  bool question = false;
  std::size_t namePosition = 0;
  std::uint16_t type = 0;
  std::uint32_t ttl = 0;
  // A record's data; for a question, its name.
  std::size_t dataPosition = 0;
  std::size_t dataLength = 0;
};

// Reads the questions and the answer, authority and additional records of a message of at least
// 12 bytes, handing each readable one to `handle` in message order. A malformed section ends
// reading as far as the layout can no longer be trusted.
void readMessage(Message message, const std::function<void(const Entry &)> &handle);

// The browsing question for the service type (43 bytes). Returns the length written, 0 when the
// buffer is too small.
std::size_t writeQuery(std::span<std::uint8_t> buffer);

// What this computer announces of itself.
struct OwnRecords
{
  // The instance label: the first label of the instance name and of the host name.
  std::string_view label;
  std::uint16_t port = 0;
  // kTtl, or 0 in a goodbye.
  std::uint32_t ttl = kTtl;
  // 4 bytes (an A record) or 16 (AAAA).
  std::span<const std::uint8_t> address;
};

// The response that announces, answers questions and says goodbye: the service type's PTR record
// to the instance, then as additional records the instance's SRV record (port and host name), the
// host's address record and the instance's TXT record (empty: one zero byte), so that a browser
// can resolve the instance from this one message. Names are compressed. Returns the length
// written, 0 when the message does not fit.
std::size_t writeResponse(std::span<std::uint8_t> buffer, const OwnRecords &own);

} // namespace brimlock::audio::mdns
