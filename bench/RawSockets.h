#pragma once

// Plain blocking loopback sockets with TCP no-delay: the yardstick the benchmarks of the core's
// sockets measure themselves against, in the same run.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

// A connected pair of plain blocking sockets.
struct RawPair
{
  RawPair()
  {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    listen(listener, 1);
    socklen_t len = sizeof(addr);
    getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
    m_client = socket(AF_INET, SOCK_STREAM, 0);
    connect(m_client, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    m_server = accept(listener, nullptr, nullptr);
    close(listener);
    const int on = 1;
    setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    setsockopt(m_server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  }
  ~RawPair()
  {
    close(m_client);
    close(m_server);
  }
  RawPair(const RawPair &) = delete;
  RawPair &operator=(const RawPair &) = delete;

  static bool transfer(int fd, char *data, size_t n, bool sending)
  {
    for (size_t done = 0; done < n;) {
      const ssize_t got =
          sending ? send(fd, data + done, n - done, MSG_NOSIGNAL) : recv(fd, data + done, n - done, 0);
      if (got <= 0) {
        return false;
      }
      done += static_cast<size_t>(got);
    }
    return true;
  }

  int m_client;
  int m_server;
};

// Sets the median and 99th percentile of the samples (in seconds) as counters in microseconds.
inline void reportLatency(benchmark::State &state, std::vector<double> &samples)
{
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) {
    return;
  }
  state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)] * 1e6;
}

// A message of the given size to an echoing thread and back, per iteration.
inline void rawRoundTrip(benchmark::State &state, size_t size)
{
  RawPair pair;
  std::thread echo([&] {
    std::vector<char> data(size);
    while (RawPair::transfer(pair.m_server, data.data(), size, false) &&
           RawPair::transfer(pair.m_server, data.data(), size, true)) {
    }
  });
  std::vector<char> message(size, 'r');
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    RawPair::transfer(pair.m_client, message.data(), size, true);
    RawPair::transfer(pair.m_client, message.data(), size, false);
    samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  shutdown(pair.m_client, SHUT_RDWR);
  echo.join();
  reportLatency(state, samples);
}

// The total sent in 64 KiB pieces and read by another thread, per iteration.
inline void rawThroughput(benchmark::State &state, size_t total)
{
  for (auto _ : state) {
    RawPair pair;
    std::thread reader([&] {
      std::vector<char> data(256 * 1024);
      size_t got = 0;
      while (got < total) {
        const ssize_t n = recv(pair.m_server, data.data(), data.size(), 0);
        if (n <= 0) {
          break;
        }
        got += static_cast<size_t>(n);
      }
    });
    std::vector<char> piece(64 * 1024, 'x');
    for (size_t done = 0; done < total; done += piece.size()) {
      RawPair::transfer(pair.m_client, piece.data(), piece.size(), true);
    }
    reader.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
