#include "FileSizeLimit.h"

#include <csignal>

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
  getrlimit(RLIMIT_FSIZE, &m_saved);
  m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = m_saved;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
  setrlimit(RLIMIT_FSIZE, &m_saved);
  std::signal(SIGXFSZ, m_savedHandler);
}
