// Linked into every program of the ThreadSanitizer build only.
//
// A queued signal or a functor posted with QMetaObject::invokeMethod reaches its receiver's
// thread through Qt's event queue, which Qt (not built with ThreadSanitizer) guards with a
// futex-based lock of its own that ThreadSanitizer cannot see. Everything the sender wrote before
// posting (the arguments, the functor's captures, the state they point to) then looks concurrent
// with the receiver's reads. This file tells ThreadSanitizer about the hand-off: during the
// program's calls that post (QMetaObject::activate from a signal, QMetaObject::invokeMethodImpl,
// QCoreApplication::postEvent) one synchronisation object is released on entry and after every
// allocation (Qt makes the event and its copies of the arguments inside the call, before it queues
// the event), and every event Qt delivers acquires it first, through Qt's event notification
// hook.
//
// One object for every thread is coarser than Qt's one queue per thread: a thread that handles an
// event is ordered after every post made before, not only after those made to it. Qt orders a
// thread's events after the posts it takes them from anyway; the extra order can hide only a race
// between a poster and a thread it never posted to. Calls that Qt makes inside itself are not
// seen; those carry Qt's own data.

#include <cstddef>
#include <dlfcn.h>
#include <mutex>
#include <sanitizer/tsan_interface.h>

// ThreadSanitizer's allocation hooks (GCC ships no header declaring them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, std::size_t),
                                                         void (*)(const volatile void *));

namespace {

char handoff;
// How many posting calls this thread is inside.
thread_local int postingDepth = 0;

// QInternal::EventNotifyCallback, and the callback's signature (receiver, event, result).
constexpr int kEventNotifyCallback = 0;
using NotifyCallback = bool (*)(void **);
using RegisterCallback = bool (*)(int, NotifyCallback);

bool delivering(void **)
{
  __tsan_acquire(&handoff);
  return false; // the event goes on to its receiver
}

// Qt's own definition of a function this file stands in for, found on first use.
template <typename Function> Function qtFunction(const char *name)
{
  return reinterpret_cast<Function>(dlvsym(RTLD_NEXT, name, "Qt_6"));
}

void allocated(const volatile void *, std::size_t)
{
  if (postingDepth > 0) {
    __tsan_release(&handoff);
  }
}

void freed(const volatile void *) {}

// Acquires the hand-off on entry and releases it on entry, after every allocation and on exit; the
// first one installs the hooks.
struct Posting
{
  Posting()
  {
    static std::once_flag hooked;
    std::call_once(hooked, [] {
      const auto registerCallback =
          qtFunction<RegisterCallback>("_ZN9QInternal16registerCallbackENS_8CallbackEPFbPPvE");
      if (registerCallback != nullptr) {
        registerCallback(kEventNotifyCallback, delivering);
      }
      __sanitizer_install_malloc_and_free_hooks(allocated, freed);
    });
    // Qt's posts take turns at the receiver's queue, under the same unseen lock.
    __tsan_acquire(&handoff);
    ++postingDepth;
    __tsan_release(&handoff);
  }
  ~Posting()
  {
    --postingDepth;
    __tsan_release(&handoff);
  }
  Posting(const Posting &) = delete;
  Posting &operator=(const Posting &) = delete;
};

} // namespace

// The mangled names of Qt's functions, defined here so that the program's own calls come here
// first. Their arguments are passed on untouched.
extern "C" {

// void QMetaObject::activate(QObject *, const QMetaObject *, int, void **)
void _ZN11QMetaObject8activateEP7QObjectPKS_iPPv(void *sender, const void *meta, int index, void **argv)
{
  using Function = void (*)(void *, const void *, int, void **);
  static const auto next = qtFunction<Function>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
  const Posting scope;
  next(sender, meta, index, argv);
}

// bool QMetaObject::invokeMethodImpl(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType,
//                                    void *)
bool _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    void *context, void *slot, int type, void *ret)
{
  using Function = bool (*)(void *, void *, int, void *);
  static const auto next = qtFunction<Function>(
      "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
  const Posting scope;
  return next(context, slot, type, ret);
}

// void QCoreApplication::postEvent(QObject *, QEvent *, int)
void _ZN16QCoreApplication9postEventEP7QObjectP6QEventi(void *receiver, void *event, int priority)
{
  using Function = void (*)(void *, void *, int);
  static const auto next = qtFunction<Function>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
  const Posting scope;
  next(receiver, event, priority);
}
}
