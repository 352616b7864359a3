#include "gui/audio/Doorbell.h"

#include <array>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace brimlock::audio {

namespace {

bool makeNonBlocking(int fd)
{
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

Doorbell::Doorbell()
{
  int ends[2] = {-1, -1};
  if (::pipe(ends) != 0) {
    throw std::runtime_error("no pipe for a doorbell");
  }
  m_read = ends[0];
  m_write = ends[1];
  if (!makeNonBlocking(m_read) || !makeNonBlocking(m_write)) {
    ::close(m_read);
    ::close(m_write);
    throw std::runtime_error("cannot set up a doorbell's pipe");
  }
}

Doorbell::~Doorbell()
{
  ::close(m_read);
  ::close(m_write);
}

void Doorbell::ring()
{
  if (!m_sleeping.exchange(false, std::memory_order_acq_rel)) {
    return;
  }
  // A full pipe holds rings enough: the sleeper wakes either way.
  const char one = 1;
  while (::write(m_write, &one, 1) < 0 && errno == EINTR) {
  }
}

void Doorbell::sleep()
{
  pollfd readable{m_read, POLLIN, 0};
  while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
  }
  // Every ring so far is answered by this wake-up.
  std::array<char, 256> rings{};
  while (::read(m_read, rings.data(), rings.size()) > 0) {
  }
}

} // namespace brimlock::audio
