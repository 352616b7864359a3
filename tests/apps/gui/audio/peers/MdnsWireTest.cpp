// The multicast DNS messages byte for byte: the browsing query, the announcement (its goodbye
// form) with its compression, and the reading of names and messages that come from the network.

#include "gui/audio/peers/MdnsWire.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace mdns = brimlock::audio::mdns;
using Bytes = std::vector<std::uint8_t>;

void append(Bytes &bytes, std::initializer_list<int> values)
{
  for (int v : values) {
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
}

void appendText(Bytes &bytes, std::string_view text)
{
  bytes.insert(bytes.end(), text.begin(), text.end());
}

void appendLabel(Bytes &bytes, std::string_view label)
{
  bytes.push_back(static_cast<std::uint8_t>(label.size()));
  appendText(bytes, label);
}

Bytes serviceTypeName()
{
  Bytes name;
  appendLabel(name, "_tolvane-audio");
  appendLabel(name, "_tcp");
  appendLabel(name, "local");
  name.push_back(0);
  return name;
}

Bytes written(std::size_t length, const std::array<std::uint8_t, 2048> &buffer)
{
  return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
}

TEST(MdnsWire, theQueryAsksForTheServiceTypesPointers)
{
  std::array<std::uint8_t, 2048> buffer;
  Bytes expected;
  append(expected, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
  const Bytes name = serviceTypeName();
  expected.insert(expected.end(), name.begin(), name.end());
  append(expected, {0, 12, 0, 1});
  ASSERT_EQ(expected.size(), 43u);
  EXPECT_EQ(written(mdns::writeQuery(buffer), buffer), expected);
  EXPECT_EQ(mdns::writeQuery(std::span(buffer).first(42)), 0u);
}

// The announcement's fixed layout for a label of 16 bytes (L = 16): PTR at offset 12, the
// instance label at 49, SRV named by pointer 0xC031, the host label at 70 + L, the address record
// named by a pointer to it, then the empty TXT record that resolvers need.
Bytes expectedAnnouncement(std::uint32_t ttl, std::uint16_t port, const Bytes &address)
{
  const std::string label = "studio-mac-local";
  const int L = static_cast<int>(label.size());
  const auto ttlBytes = {int(ttl >> 24), int(ttl >> 16 & 0xFF), int(ttl >> 8 & 0xFF), int(ttl & 0xFF)};
  Bytes b;
  append(b, {0, 0, 0x84, 0x00, 0, 0, 0, 1, 0, 0, 0, 3});
  const Bytes type = serviceTypeName();
  b.insert(b.end(), type.begin(), type.end());
  append(b, {0, 12, 0, 1});
  append(b, ttlBytes);
  append(b, {0, L + 3});
  appendLabel(b, label);
  append(b, {0xC0, 0x0C});
  EXPECT_EQ(b.size(), std::size_t(52 + L));
  append(b, {0xC0, 0x31, 0, 33, 0, 1});
  append(b, ttlBytes);
  append(b, {0, L + 9, 0, 0, 0, 0, port >> 8, port & 0xFF});
  EXPECT_EQ(b.size(), std::size_t(70 + L));
  appendLabel(b, label);
  append(b, {0xC0, 0x20});
  append(b, {0xC0, 70 + L, 0, address.size() == 4 ? 1 : 28, 0, 1});
  append(b, ttlBytes);
  append(b, {0, int(address.size())});
  b.insert(b.end(), address.begin(), address.end());
  append(b, {0xC0, 0x31, 0, 16, 0, 1});
  append(b, ttlBytes);
  append(b, {0, 1, 0});
  return b;
}

TEST(MdnsWire, theAnnouncementAndItsGoodbyeHaveTheFixedLayout)
{
  const Bytes ipv4 = {192, 168, 1, 20};
  const Bytes ipv6 = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x1c, 0x2b, 0x3c, 0xff, 0xfe, 0x4d, 0x5e, 0x6f};
  struct Case
  {
    std::uint32_t ttl;
    const Bytes &address;
    std::size_t length;
  };
  for (const Case &c : {Case{30, ipv4, 134}, Case{30, ipv6, 146}, Case{0, ipv4, 134}, Case{0, ipv6, 146}}) {
    SCOPED_TRACE(testing::Message() << "ttl " << c.ttl << ", address of " << c.address.size());
    std::array<std::uint8_t, 2048> buffer;
    const std::size_t length = mdns::writeResponse(buffer, {"studio-mac-local", 24801, c.ttl, c.address});
    const Bytes message = written(length, buffer);
    EXPECT_EQ(message, expectedAnnouncement(c.ttl, 24801, c.address));
    EXPECT_EQ(message.size(), c.length);
    ASSERT_GT(message.size(), 67u);
    EXPECT_EQ(message[68], 0xC0);
    EXPECT_EQ(message[69], 0x31);
  }
}

TEST(MdnsWire, anAnnouncementThatDoesNotFitIsNotWritten)
{
  std::array<std::uint8_t, 2048> buffer;
  const Bytes address = {10, 0, 0, 1};
  const std::size_t full = mdns::writeResponse(buffer, {"studio-mac-local", 24801, 30, address});
  ASSERT_EQ(full, 134u);
  EXPECT_EQ(mdns::writeResponse(std::span(buffer).first(full - 1), {"studio-mac-local", 24801, 30, address}),
            0u);
  const Bytes badAddress = {10, 0, 0};
  EXPECT_EQ(mdns::writeResponse(buffer, {"studio-mac-local", 24801, 30, badAddress}), 0u);
}

// A small message: a header, then the name under test at offset 12 and whatever bytes follow.
Bytes messageWith(const Bytes &tail)
{
  Bytes m(12, 0);
  m.insert(m.end(), tail.begin(), tail.end());
  return m;
}

TEST(MdnsWire, namesAreReadWithinTheMessageAndTheirLimits)
{
  Bytes chain16 = messageWith({});
  // Pointers at 12, 14, ... each to the next; the 16th points at a plain name.
  for (int i = 0; i < 16; ++i) {
    append(chain16, {0xC0, 12 + 2 * (i + 1)});
  }
  appendLabel(chain16, "a");
  chain16.push_back(0);
  Bytes chain17 = messageWith({});
  for (int i = 0; i < 17; ++i) {
    append(chain17, {0xC0, 12 + 2 * (i + 1)});
  }
  appendLabel(chain17, "a");
  chain17.push_back(0);
  Bytes labels64 = messageWith({});
  for (int i = 0; i < 64; ++i) {
    appendLabel(labels64, "x");
  }
  labels64.push_back(0);
  Bytes labels65 = messageWith({});
  for (int i = 0; i < 65; ++i) {
    appendLabel(labels65, "x");
  }
  labels65.push_back(0);
  std::string decoded64;
  for (int i = 0; i < 64; ++i) {
    decoded64 += "x.";
  }
  Bytes long600 = messageWith({});
  for (int i = 0; i < 10; ++i) {
    appendLabel(long600, std::string(60, 'y'));
  }
  long600.push_back(0);

  struct Case
  {
    const char *what;
    Bytes message;
    std::ptrdiff_t end;
    std::string decoded;
  };
  const Case cases[] = {
      {"plain", messageWith({3, 'f', 'o', 'o', 5, 'l', 'o', 'c', 'a', 'l', 0}), 23, "foo.local."},
      {"label then pointer back", messageWith({5, 'l', 'o', 'c', 'a', 'l', 0, 3, 'f', 'o', 'o', 0xC0, 12}),
       19, "local."},
      {"empty name", messageWith({0}), 13, ""},
      {"label past the end", messageWith({5, 'a', 'b'}), -1, ""},
      {"no terminating zero", messageWith({1, 'a'}), -1, ""},
      {"pointer without its second byte", messageWith({0xC0}), -1, ""},
      {"pointer past the end", messageWith({0xC0, 0xFF}), -1, ""},
      {"pointer to itself", messageWith({0xC0, 12}), -1, ""},
      {"16 pointers in a row", chain16, 14, "a."},
      {"17 pointers in a row", chain17, -1, ""},
      {"64 labels", labels64, 12 + 64 * 2 + 1, decoded64},
      {"65 labels", labels65, -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mdns::skipName(c.message, 12), c.end);
    EXPECT_EQ(mdns::decodeName(c.message, 12), c.decoded);
  }
  // A name longer than the name buffer is cut where the buffer is full.
  EXPECT_EQ(mdns::skipName(long600, 12), 12 + 610 + 1);
  const std::string cut = mdns::decodeName(long600, 12);
  ASSERT_EQ(cut.size(), mdns::kNameBufferSize);
  EXPECT_EQ(cut.substr(0, 61), std::string(60, 'y') + ".");
  // The second name of "label then pointer back" starts at 19 and ends after its pointer.
  const Bytes twoNames = cases[1].message;
  EXPECT_EQ(mdns::skipName(twoNames, 19), 25);
  EXPECT_EQ(mdns::decodeName(twoNames, 19), "foo.local.");
}

struct Seen
{
  bool question;
  std::uint16_t type;
  std::size_t namePosition;
};

std::vector<Seen> entriesOf(const Bytes &message)
{
  std::vector<Seen> seen;
  mdns::readMessage(message, [&](const mdns::Entry &e) {
    seen.push_back({e.question, e.type, e.namePosition});
  });
  return seen;
}

Bytes header(int questions, int answers, int authority, int additional)
{
  return {0, 0,
          0, 0,
          0, std::uint8_t(questions),
          0, std::uint8_t(answers),
          0, std::uint8_t(authority),
          0, std::uint8_t(additional)};
}

// A record named by the root (one zero byte) with `data` bytes of data.
void appendRecord(Bytes &m, int type, int dataLength)
{
  append(m, {0, 0, type, 0, 1, 0, 0, 0, 30, 0, dataLength});
  m.insert(m.end(), static_cast<std::size_t>(dataLength), 0);
}

TEST(MdnsWire, readingGoesOnOnlyAsFarAsTheLayoutCanBeTrusted)
{
  {
    SCOPED_TRACE("a question and a record of each section");
    Bytes m = header(1, 1, 1, 1);
    append(m, {0, 0, 12, 0, 1});
    appendRecord(m, 33, 8);
    appendRecord(m, 1, 4);
    appendRecord(m, 16, 1);
    const auto seen = entriesOf(m);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].question);
    EXPECT_EQ(seen[0].type, 12);
    EXPECT_EQ(seen[1].type, 33);
    EXPECT_EQ(seen[3].type, 16);
  }
  {
    SCOPED_TRACE("an unreadable question name: the records are read from that question's start");
    Bytes m = header(2, 1, 0, 0);
    append(m, {0xC0, 12});
    appendRecord(m, 33, 8);
    // The record's fields are then read from the start of its unreadable name.
    const auto seen = entriesOf(m);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].question);
    EXPECT_EQ(seen[0].type, 0xC00C);
    EXPECT_EQ(seen[0].namePosition, 12u);
  }
  {
    SCOPED_TRACE("a question of another class ends the questions; the records follow it");
    Bytes m = header(2, 1, 0, 0);
    append(m, {0, 0, 12, 0, 3});
    appendRecord(m, 33, 8);
    const auto seen = entriesOf(m);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].question);
    EXPECT_EQ(seen[0].namePosition, 17u);
  }
  {
    SCOPED_TRACE("the unicast-response bit and class ANY are questions like any other");
    Bytes m = header(2, 0, 0, 0);
    append(m, {0, 0, 12, 0x80, 1});
    append(m, {0, 0, 255, 0, 255});
    EXPECT_EQ(entriesOf(m).size(), 2u);
  }
  {
    SCOPED_TRACE("an answer whose data runs past the end: the rest is ignored");
    Bytes m = header(0, 2, 0, 1);
    appendRecord(m, 33, 8);
    append(m, {0, 0, 33, 0, 1, 0, 0, 0, 30, 0, 200});
    appendRecord(m, 1, 4);
    const auto seen = entriesOf(m);
    ASSERT_EQ(seen.size(), 1u);
  }
  {
    SCOPED_TRACE("more additional records counted than present");
    Bytes m = header(0, 0, 0, 5);
    appendRecord(m, 33, 8);
    m.push_back(0);
    EXPECT_EQ(entriesOf(m).size(), 1u);
  }
  {
    SCOPED_TRACE("a header alone, and less than a header");
    EXPECT_TRUE(entriesOf(header(3, 3, 3, 3)).empty());
    EXPECT_TRUE(entriesOf(Bytes{0, 0, 0, 0, 0, 1}).empty());
  }
}

} // namespace
