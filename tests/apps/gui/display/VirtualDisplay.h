#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A virtual X server of the test program's own, on which its windows are shown as on a desktop:
// the program's Qt application connects to it through the xcb platform.
//
// The server picks a free display number itself and writes it to a pipe once it accepts
// connections, so test programs started side by side never meet on one display. It goes with
// the test program: at the end of the run (after the application object, whose connection would
// otherwise break under it), and through the parent-death signal when the program dies first.
class VirtualDisplay : public ::testing::Environment
{
public:
  void SetUp() override
  {
#if defined(__SANITIZE_ADDRESS__)
    // The tests that use it show the web engine, which is not run under AddressSanitizer.
    return;
#endif
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    ASSERT_GE(m_pid, 0) << "no process for the X server";
    if (m_pid == 0) {
      ::close(ready[0]);
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) {
        ::_exit(1);
      }
      const std::string fd = std::to_string(ready[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    std::string display;
    pollfd poller{ready[0], POLLIN, 0};
    char c = 0;
    while (::poll(&poller, 1, 30000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') {
      display += c;
    }
    ::close(ready[0]);
    ASSERT_FALSE(display.empty()) << "the X server (Xvfb) did not start";
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  void TearDown() override
  {
    // The application's connection to the server ends before the server does.
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      delete QCoreApplication::instance();
    }
    // Only a server this environment started is signalled: a process id of 0 or less would
    // reach a whole process group.
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
      }
      m_pid = 0;
    }
  }

private:
  pid_t m_pid = 0;
};
