#pragma once

#include <sys/resource.h>

// Caps the size of files the process may write (as a full disk would) for its lifetime.
// Writes beyond the cap fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
  rlimit m_saved{};
  void (*m_savedHandler)(int) = nullptr;
};
