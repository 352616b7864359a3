#include "ProcessorWaits.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

#include <dirent.h>
#include <time.h>

namespace audio_host {

namespace {

constexpr std::int64_t kReportedWaitNs = 100'000'000;
constexpr auto kLookEvery = std::chrono::milliseconds(100);

std::int64_t monotonicNs()
{
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

ProcessorWaits::ProcessorWaits(std::function<void(const std::string &)> report)
    : m_report(std::move(report)), m_startNs(monotonicNs()), m_lastLookNs(m_startNs),
      m_thread([this] { run(); })
{
}

ProcessorWaits::~ProcessorWaits()
{
  m_quit = true;
  m_thread.join();
}

void ProcessorWaits::run()
{
  while (!m_quit) {
    look();
    std::this_thread::sleep_for(kLookEvery);
  }
}

void ProcessorWaits::look()
{
  const std::int64_t now = monotonicNs();
  const std::int64_t sinceLastLook = now - std::exchange(m_lastLookNs, now);
  DIR *tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) {
    return;
  }
  std::set<long> alive;
  while (const dirent *entry = ::readdir(tasks)) {
    char *end = nullptr;
    const long id = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') {
      continue;
    }
    const std::string folder = std::string("/proc/self/task/") + entry->d_name + "/";
    // schedstat: time on a processor, time ready to run but waiting for one, turns run.
    std::ifstream schedstat(folder + "schedstat");
    long long ranNs = 0;
    long long waitedNs = 0;
    if (!(schedstat >> ranNs >> waitedNs)) {
      continue;
    }
    alive.insert(id);
    const auto [known, added] = m_waited.try_emplace(id, waitedNs);
    const std::int64_t wait = waitedNs - known->second;
    known->second = waitedNs;
    if (!added && wait >= kReportedWaitNs) {
      std::string name;
      std::getline(std::ifstream(folder + "comm"), name);
      char line[200];
      std::snprintf(line, sizeof line, "%.3f s: the thread %s waited %lld ms for a processor in %lld ms",
                    static_cast<double>(now - m_startNs) / 1e9, name.c_str(),
                    static_cast<long long>(wait / 1'000'000),
                    static_cast<long long>(sinceLastLook / 1'000'000));
      m_report(line);
    }
  }
  ::closedir(tasks);
  std::erase_if(m_waited, [&alive](const auto &thread) { return !alive.contains(thread.first); });
}

} // namespace audio_host
