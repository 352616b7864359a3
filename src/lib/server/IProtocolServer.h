#pragma once
// What the handshake and the client proxies ask of the server they work for.
// The server implements it; the listener hands it to every handshake, and the
// proxies of protocol 1.4 and later keep it.
//
// Called on the core thread only.
#include <cstddef>
#include <string>
#include <vector>

class IProtocolServer
{
public:
  virtual ~IProtocolServer() = default;
  // The dialect word that opens the hello ("Halvern" or "Quillet"); throws
  // InvalidProtocolException when the setting names neither dialect.
  virtual std::string protocolString() const = 0;
  // The largest clipboard accepted from a client, in bytes.
  virtual std::size_t getMaximumClipboardSizeBytes() const = 0;
  // The keyboard languages of the server's computer: distinct two-letter
  // codes in the system's order.
  virtual std::vector<std::string> getKeyboardLayoutList() const = 0;
};
