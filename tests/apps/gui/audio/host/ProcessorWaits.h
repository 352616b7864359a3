#pragma once

// Watches every thread of this program for waits for a processor: a thread that was ready to run
// but waited 100 ms or more in all since the last look (every 100 ms, later on a busy machine) is
// reported with its name, the wait and the time since the last look. Received media crosses several threads
// of the media framework on its way to the audio worker, and a share ends after 250 ms
// without a packet: these reports tell a failure on a machine too busy to run the threads in time from one
// where something blocked.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace audio_host {

class ProcessorWaits
{
public:
  // report: a line for each long wait, called on the watching thread.
  explicit ProcessorWaits(std::function<void(const std::string &)> report);
  ~ProcessorWaits();
  ProcessorWaits(const ProcessorWaits &) = delete;
  ProcessorWaits &operator=(const ProcessorWaits &) = delete;

private:
  void run();
  void look();

  std::function<void(const std::string &)> m_report;
  // Each thread's total wait for a processor at the last look, in nanoseconds, by thread id.
  std::map<long, std::int64_t> m_waited;
  std::int64_t m_startNs = 0;
  std::int64_t m_lastLookNs = 0;
  std::atomic<bool> m_quit{false};
  std::thread m_thread;
};

} // namespace audio_host
