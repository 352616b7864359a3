#include "net/NetworkAddress.h"

#include "runtime/Arch.h"
#include "runtime/ArchNetworkException.h"
#include "runtime/SocketException.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {

using SocketError = SocketAddressException::SocketError;

// Decimal conversion as the standard library does it: leading white space and a sign are accepted
// and conversion stops at the first non-digit; no digit at all or an out-of-range value fails.
bool toPort(const std::string &text, int &port)
{
  try {
    port = std::stoi(text);
    return true;
  } catch (const std::logic_error &) {
    return false;
  }
}

// Link-local IPv6 addresses are fe80::/10: the first group lies between fe80 and febf, in any case.
bool isLinkLocal(const std::string &host)
{
  const size_t colon = host.find(':');
  if (colon == 0 || colon == std::string::npos || colon > 4) {
    return false;
  }
  const std::string group = host.substr(0, colon);
  if (!std::all_of(group.begin(), group.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
    return false;
  }
  const unsigned long value = std::strtoul(group.c_str(), nullptr, 16);
  return (value & 0xffc0) == 0xfe80;
}

} // namespace

NetworkAddress::NetworkAddress(int port) : m_port(port)
{
  checkPort();
  m_address = Arch::getInstance()->newAnyAddr(IArchNetwork::AddressFamily::INet);
  Arch::getInstance()->setAddrPort(m_address, m_port);
}

NetworkAddress::NetworkAddress(const std::string &text, int defaultPort)
    : m_hostname(text), m_port(defaultPort)
{
  parse(text);
  checkPort();
}

NetworkAddress::NetworkAddress(const NetworkAddress &other)
    : m_address(other.m_address == nullptr ? nullptr : Arch::getInstance()->copyAddr(other.m_address)),
      m_hostname(other.m_hostname), m_port(other.m_port)
{
}

NetworkAddress &NetworkAddress::operator=(const NetworkAddress &other)
{
  if (this != &other) {
    ArchNetAddress copy =
        other.m_address == nullptr ? nullptr : Arch::getInstance()->copyAddr(other.m_address);
    release();
    m_address = copy;
    m_hostname = other.m_hostname;
    m_port = other.m_port;
  }
  return *this;
}

NetworkAddress::~NetworkAddress()
{
  release();
}

void NetworkAddress::release()
{
  if (m_address != nullptr) {
    Arch::getInstance()->closeAddr(m_address);
    m_address = nullptr;
  }
}

void NetworkAddress::parse(const std::string &text)
{
  const auto colons = std::count(text.begin(), text.end(), ':');
  if (colons == 0) {
    return;
  }
  if (colons == 1) {
    const size_t colon = text.find(':');
    if (!toPort(text.substr(colon + 1), m_port)) {
      throw SocketAddressException(SocketError::BadPort, text, m_port);
    }
    m_hostname = text.substr(0, colon);
    return;
  }

  if (text[0] == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) {
      throw SocketAddressException(SocketError::Unknown, text, m_port);
    }
    const std::string portText = text.substr(close + 2);
    if (portText.empty() || !toPort(portText, m_port)) {
      throw SocketAddressException(SocketError::BadPort, text, m_port);
    }
    m_hostname = text.substr(1, close - 1);
  }
  if (isLinkLocal(m_hostname) && m_hostname.find('%') == std::string::npos) {
    throw SocketAddressException(SocketError::Unknown, m_hostname, m_port);
  }
}

void NetworkAddress::checkPort() const
{
  if (static_cast<unsigned>(m_port) > 65535u) {
    throw SocketAddressException(SocketError::BadPort, m_hostname, m_port);
  }
}

size_t NetworkAddress::resolve(size_t index)
{
  release();
  auto *arch = Arch::getInstance();

  size_t count = 1;
  if (m_hostname.empty()) {
    m_address = arch->newAnyAddr(IArchNetwork::AddressFamily::INet);
  } else {
    std::vector<ArchNetAddress> found;
    try {
      found = arch->nameToAddr(m_hostname);
    } catch (const ArchNetworkNameUnknownException &) {
      throw SocketAddressException(SocketError::NotFound, m_hostname, m_port);
    } catch (const ArchNetworkNameNoAddressException &) {
      throw SocketAddressException(SocketError::NoAddress, m_hostname, m_port);
    } catch (const ArchNetworkNameUnsupportedException &) {
      throw SocketAddressException(SocketError::Unsupported, m_hostname, m_port);
    } catch (const ArchNetworkNameException &) {
      throw SocketAddressException(SocketError::Unknown, m_hostname, m_port);
    }

    std::vector<ArchNetAddress> usable;
    for (ArchNetAddress addr : found) {
      const auto family = arch->getAddrFamily(addr);
      if (family == IArchNetwork::AddressFamily::INet || family == IArchNetwork::AddressFamily::INet6) {
        usable.push_back(addr);
      } else {
        arch->closeAddr(addr);
      }
    }
    if (usable.empty()) {
      throw SocketAddressException(SocketError::NotFound, m_hostname, m_port);
    }
    count = usable.size();
    const size_t keep = std::min(index, count - 1);
    for (size_t i = 0; i < count; ++i) {
      if (i == keep) {
        m_address = usable[i];
      } else {
        arch->closeAddr(usable[i]);
      }
    }
  }
  arch->setAddrPort(m_address, m_port);
  return count;
}

bool NetworkAddress::operator==(const NetworkAddress &other) const
{
  if (m_address == nullptr || other.m_address == nullptr) {
    return m_address == other.m_address && m_hostname == other.m_hostname && m_port == other.m_port;
  }
  return m_address == other.m_address || Arch::getInstance()->isEqualAddr(m_address, other.m_address);
}
