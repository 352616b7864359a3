#include "Room.h"

#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace audio_host {

static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free,
              "the room is shared between processes");

Room::Room(const std::string &path)
{
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) {
    throw std::runtime_error("cannot open the room " + path);
  }
  // A new file is all zeros: every stamp is frame 0, which lies long before any time played.
  if (::ftruncate(file, sizeof(Shared)) != 0) {
    ::close(file);
    throw std::runtime_error("cannot size the room " + path);
  }
  void *mapped = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  ::close(file);
  if (mapped == MAP_FAILED) {
    throw std::runtime_error("cannot map the room " + path);
  }
  m_shared = static_cast<Shared *>(mapped);
}

Room::~Room()
{
  ::munmap(m_shared, sizeof(Shared));
}

std::int64_t Room::frameAt(std::int64_t ns)
{
  return ns / 1'000'000 * 48 + ns % 1'000'000 * 48 / 1'000'000;
}

void Room::play(std::int64_t firstFrame, std::span<const float> samples)
{
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int64_t frame = firstFrame + static_cast<std::int64_t>(i);
    const auto slot = static_cast<std::size_t>(frame % kFrames);
    m_shared->samples[slot].store(samples[i], std::memory_order_relaxed);
    m_shared->stamps[slot].store(frame, std::memory_order_release);
  }
}

float Room::heard(std::int64_t frame) const
{
  if (frame <= 0) {
    return 0.0f;
  }
  const auto slot = static_cast<std::size_t>(frame % kFrames);
  if (m_shared->stamps[slot].load(std::memory_order_acquire) != frame) {
    return 0.0f;
  }
  return m_shared->samples[slot].load(std::memory_order_relaxed);
}

} // namespace audio_host
