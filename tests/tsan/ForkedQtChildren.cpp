// Linked into every program of the ThreadSanitizer build only.
//
// Where the kernel has process file descriptors, Qt starts a child process (QProcess) with
// clone(CLONE_VM | CLONE_VFORK): until it runs the new program, the child shares the parent's
// memory and thread pointer. Every call it makes through ThreadSanitizer's interceptors (dup2,
// close, sigaction, ...) then runs on the state of the parent's thread, behind ThreadSanitizer's
// back, and corrupts it: afterwards the parent's locks no longer order its threads' accesses, and
// every test that starts a program reported races on state that is plainly guarded. Qt probes
// for the descriptors once, with waitid(P_PIDFD, INT_MAX) through syscall(); answering that probe
// "unsupported" makes Qt fork its children instead, which ThreadSanitizer follows.

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

extern "C" long syscall(long number, ...)
{
  va_list list;
  va_start(list, number);
  long args[6];
  for (long &arg : args) {
    arg = va_arg(list, long);
  }
  va_end(list);
  if (number == SYS_waitid && args[0] == P_PIDFD && args[1] == INT_MAX) {
    errno = EINVAL;
    return -1;
  }
  using Syscall = long (*)(long, ...);
  static const auto next = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
  return next(number, args[0], args[1], args[2], args[3], args[4], args[5]);
}
