#pragma once

#include "net/ISocketMultiplexerJob.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkException.h"

// A multiplexer job that calls a member function of a socket object. It holds its own reference to
// the socket handle, so the descriptor stays open while the job exists.
template <class T> class TSocketMultiplexerMethodJob : public ISocketMultiplexerJob
{
public:
  using Method = ISocketMultiplexerJob *(T::*)(ISocketMultiplexerJob *, bool, bool, bool);

  TSocketMultiplexerMethodJob(T *object, Method method, ArchSocket socket, bool readable, bool writable)
      : m_object(object), m_method(method), m_socket(Arch::getInstance()->copySocket(socket)),
        m_readable(readable), m_writable(writable)
  {
  }
  TSocketMultiplexerMethodJob(const TSocketMultiplexerMethodJob &) = delete;
  TSocketMultiplexerMethodJob &operator=(const TSocketMultiplexerMethodJob &) = delete;

  ~TSocketMultiplexerMethodJob() override
  {
    try {
      Arch::getInstance()->closeSocket(m_socket);
    } catch (const ArchNetworkException &) {
      // The descriptor is released whatever close reports; nothing is left to undo.
    }
  }

  ISocketMultiplexerJob *run(bool readable, bool writable, bool error) override
  {
    if (m_object == nullptr) {
      return nullptr;
    }
    return (m_object->*m_method)(this, readable, writable, error);
  }

  ArchSocket getSocket() const override { return m_socket; }
  bool isReadable() const override { return m_readable; }
  bool isWritable() const override { return m_writable; }

private:
  T *m_object;
  Method m_method;
  ArchSocket m_socket;
  bool m_readable;
  bool m_writable;
};
