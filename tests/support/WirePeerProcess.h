#pragma once
// The protocol's wire peer program (tests/wirepeer) run as a client of the
// server under test: "connect <port>", commands written to its standard
// input, its report lines read from its standard output without blocking, so
// that the test can run the server's event loop while it waits.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class WirePeerProcess
{
public:
  WirePeerProcess(int port, std::size_t clipboardLimit = 16 * 1024 * 1024)
  {
    int input[2];
    int output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) {
      throw std::runtime_error("no pipes for the wire peer");
    }
    const std::string portText = std::to_string(port);
    const std::string limitText = std::to_string(clipboardLimit);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::dup2(output[1], STDOUT_FILENO);
      ::close(input[1]);
      ::close(output[0]);
      ::execl(TOLVANE_WIREPEER_PATH, "tolvane-wirepeer", "connect", portText.c_str(), "--limit",
              limitText.c_str(), static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    m_output = output[0];
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
  }
  WirePeerProcess(const WirePeerProcess &) = delete;
  WirePeerProcess &operator=(const WirePeerProcess &) = delete;
  ~WirePeerProcess()
  {
    ::close(m_input);
    ::close(m_output);
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
      ::usleep(10000);
    }
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
  }

  void command(const std::string &line)
  {
    const std::string text = line + "\n";
    if (::write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("the wire peer does not take commands");
    }
  }

  // The next report line if one is complete; never blocks.
  bool tryLine(std::string &line)
  {
    char buffer[65536];
    for (ssize_t n; (n = ::read(m_output, buffer, sizeof(buffer))) > 0;) {
      m_buffer.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = m_buffer.find('\n');
    if (end == std::string::npos) {
      return false;
    }
    line = m_buffer.substr(0, end);
    m_buffer.erase(0, end + 1);
    return true;
  }

  static std::string hex(const std::string &bytes)
  {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
      text.push_back(digits[(static_cast<unsigned char>(c) >> 4) & 15]);
      text.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return text;
  }

  // The report of a delivered packet on connection 1.
  static std::string packetLine(const std::string &body)
  {
    return "packet 1 " + std::to_string(body.size()) + " " + hex(body);
  }

private:
  pid_t m_pid = -1;
  int m_input = -1;
  int m_output = -1;
  std::string m_buffer;
};
