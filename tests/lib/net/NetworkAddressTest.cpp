#include "net/NetworkAddress.h"
#include "runtime/Arch.h"
#include "runtime/SocketException.h"
#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using SocketError = SocketAddressException::SocketError;

struct ParseCase
{
  const char *m_text;
  int m_defaultPort;
  std::optional<SocketError> m_error; // none: parses
  const char *m_host;                 // the host name, or the one the exception carries
  int m_port;                         // the port, or the one the exception carries
};

const ParseCase kParseCases[] = {
    {"localhost", 24800, {}, "localhost", 24800},
    {"host:1234", 24800, {}, "host", 1234},
    {":1234", 24800, {}, "", 1234},
    {"host:80abc", 24800, {}, "host", 80},
    {"host: 81", 24800, {}, "host", 81},
    {"host:abc", 24800, SocketError::BadPort, "host:abc", 24800},
    {"host:", 24800, SocketError::BadPort, "host:", 24800},
    {"host:99999999999", 24800, SocketError::BadPort, "host:99999999999", 24800},
    {"host:70000", 24800, SocketError::BadPort, "host", 70000},
    {"host:-1", 24800, SocketError::BadPort, "host", -1},
    {"host:65535", 24800, {}, "host", 65535},
    {"host:0", 24800, {}, "host", 0},
    {"host", 65536, SocketError::BadPort, "host", 65536},
    {"host", -5, SocketError::BadPort, "host", -5},
    {"[::1]:24800", 1, {}, "::1", 24800},
    {"[2001:db8::5]:7", 1, {}, "2001:db8::5", 7},
    {"[::1]", 24800, SocketError::Unknown, "[::1]", 24800},
    {"[::1]:", 24800, SocketError::BadPort, "[::1]:", 24800},
    {"[::1]:port", 24800, SocketError::BadPort, "[::1]:port", 24800},
    {"[::1]:70000", 24800, SocketError::BadPort, "::1", 70000},
    {"::1", 24800, {}, "::1", 24800},
    {"2001:db8::5", 24800, {}, "2001:db8::5", 24800},
    // Link-local addresses (fe80::/10, any case) need a scope.
    {"fe80::1", 24800, SocketError::Unknown, "fe80::1", 24800},
    {"FE80::1", 24800, SocketError::Unknown, "FE80::1", 24800},
    {"fe9a::1", 24800, SocketError::Unknown, "fe9a::1", 24800},
    {"FEbf::1", 24800, SocketError::Unknown, "FEbf::1", 24800},
    {"[fe80::1]:24800", 1, SocketError::Unknown, "fe80::1", 24800},
    {"fe80::1%en0", 24800, {}, "fe80::1%en0", 24800},
    {"[fe80::1%en0]:9", 24800, {}, "fe80::1%en0", 9},
    {"fec0::1", 24800, {}, "fec0::1", 24800},
    {"fe8::1", 24800, {}, "fe8::1", 24800},
};

} // namespace

TEST(NetworkAddress, ParsesTheGrammarAndRefusesWhatItMust)
{
  for (const auto &c : kParseCases) {
    SCOPED_TRACE(c.m_text);
    if (!c.m_error) {
      NetworkAddress address(c.m_text, c.m_defaultPort);
      EXPECT_EQ(address.getHostname(), c.m_host);
      EXPECT_EQ(address.getPort(), c.m_port);
      EXPECT_FALSE(address.isValid());
      continue;
    }
    try {
      NetworkAddress address(c.m_text, c.m_defaultPort);
      ADD_FAILURE() << "parsed as " << address.getHostname() << " port " << address.getPort();
    } catch (const SocketAddressException &e) {
      EXPECT_EQ(e.getError(), *c.m_error);
      EXPECT_EQ(e.getHostname(), c.m_host);
      EXPECT_EQ(e.getPort(), c.m_port);
    }
  }
}

TEST(NetworkAddress, PortAloneIsTheResolvedIPv4Wildcard)
{
  NetworkAddress address(24800);
  ASSERT_TRUE(address.isValid());
  EXPECT_EQ(address.getHostname(), "");
  EXPECT_TRUE(Arch::getInstance()->isAnyAddr(address.getAddress()));
  EXPECT_EQ(Arch::getInstance()->getAddrPort(address.getAddress()), 24800);
  EXPECT_THROW(NetworkAddress(65536), SocketAddressException);
  EXPECT_THROW(NetworkAddress(-1), SocketAddressException);
}

TEST(NetworkAddress, ResolveKeepsThePortAndAnEmptyHostIsTheWildcard)
{
  NetworkAddress any(":1234", 1);
  EXPECT_EQ(any.resolve(), 1u);
  ASSERT_TRUE(any.isValid());
  EXPECT_TRUE(Arch::getInstance()->isAnyAddr(any.getAddress()));
  EXPECT_EQ(Arch::getInstance()->getAddrPort(any.getAddress()), 1234);

  NetworkAddress loop("[::1]:99", 1);
  EXPECT_EQ(loop.resolve(), 1u);
  EXPECT_EQ(Arch::getInstance()->getAddrFamily(loop.getAddress()), IArchNetwork::AddressFamily::INet6);
  EXPECT_EQ(Arch::getInstance()->addrToString(loop.getAddress()), "::1");
  EXPECT_EQ(Arch::getInstance()->getAddrPort(loop.getAddress()), 99);
}

TEST(NetworkAddress, AnIndexPastTheEndKeepsTheLastAddress)
{
  NetworkAddress first("localhost", 24800);
  const size_t count = first.resolve(0);
  ASSERT_GE(count, 1u);

  NetworkAddress last("localhost", 24800);
  EXPECT_EQ(last.resolve(count - 1), count);
  NetworkAddress beyond("localhost", 24800);
  EXPECT_EQ(beyond.resolve(count + 5), count);
  EXPECT_TRUE(beyond == last);
}

TEST(NetworkAddress, AnUnknownHostIsNotFoundAndLeavesTheAddressUnresolved)
{
  NetworkAddress address("127.0.0.1", 5);
  address.resolve();
  address = NetworkAddress("no-such-host.invalid", 5);
  try {
    address.resolve();
    ADD_FAILURE() << "resolved";
  } catch (const SocketAddressException &e) {
    EXPECT_EQ(e.getError(), SocketError::NotFound);
    EXPECT_EQ(e.getHostname(), "no-such-host.invalid");
    EXPECT_STREQ(e.what(), "address not found for: no-such-host.invalid");
  }
  EXPECT_FALSE(address.isValid());
}

TEST(NetworkAddress, UnresolvedAddressesCompareHostAndPort)
{
  EXPECT_TRUE(NetworkAddress("alpha", 1) == NetworkAddress("alpha:1", 9));
  EXPECT_FALSE(NetworkAddress("alpha", 1) == NetworkAddress("beta", 1));
  EXPECT_FALSE(NetworkAddress("alpha", 1) == NetworkAddress("alpha", 2));
}

TEST(NetworkAddress, ResolvedAddressesCompareTheSocketAddress)
{
  NetworkAddress one("127.0.0.1", 1);
  NetworkAddress two("127.0.0.1", 2);
  NetworkAddress unresolved("127.0.0.1", 1);
  one.resolve();
  two.resolve();
  EXPECT_FALSE(one == two);
  EXPECT_FALSE(one == unresolved);
  EXPECT_TRUE(one != unresolved);

  // Copies own their own handle and compare equal.
  NetworkAddress copy(one);
  EXPECT_TRUE(copy == one);
  EXPECT_NE(copy.getAddress(), one.getAddress());
  two = one;
  EXPECT_TRUE(two == one);
  EXPECT_EQ(two.getPort(), 1);
  two = two;
  EXPECT_TRUE(two.isValid());
}
