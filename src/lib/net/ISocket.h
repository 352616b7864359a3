#pragma once

class NetworkAddress;

// A socket endpoint. Its events are posted to getEventTarget().
class ISocket
{
public:
  ISocket() = default;
  ISocket(const ISocket &) = delete;
  ISocket &operator=(const ISocket &) = delete;
  virtual ~ISocket() = default;

  virtual void bind(const NetworkAddress &address) = 0;
  virtual void close() = 0;
  virtual void *getEventTarget() const = 0;
};
