#include "standin/audio/CoreFoundationObjects.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace sys = brimlock::audio::sys;

namespace brimlock::standin::cf {

// Every value starts with this header, so that a reference of any type can be inspected.
struct Object
{
  enum class Kind { String, UUID };
  Object(Kind k, bool c) : kind(k), constant(c) {}
  Kind kind;
  bool constant;
  mutable std::atomic<long> retains{1};
};

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_calls{0};

[[noreturn]] void fault(const char *what)
{
  std::fprintf(stderr, "simulated Core Foundation: %s\n", what);
  std::abort();
}

const Object *object(sys::CFTypeRef ref, const char *call)
{
  if (ref == nullptr) {
    fault(call);
  }
  return static_cast<const Object *>(ref);
}

} // namespace

} // namespace brimlock::standin::cf

namespace brimlock::audio::sys {

struct CFString : brimlock::standin::cf::Object
{
  CFString(std::string t, bool constant) : Object(Kind::String, constant), text(std::move(t)) {}
  std::string text;
};

struct CFUUID : brimlock::standin::cf::Object
{
  CFUUID(const CFUUIDBytes &b, bool constant) : Object(Kind::UUID, constant), bytes(b) {}
  CFUUIDBytes bytes;
};

} // namespace brimlock::audio::sys

namespace brimlock::standin::cf {

namespace {

struct Constants
{
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<sys::CFString>> strings;
  std::map<std::array<std::uint8_t, 16>, std::unique_ptr<sys::CFUUID>> uuids;
};

Constants &constants()
{
  static Constants *instance = new Constants; // outlives every static that holds a constant
  return *instance;
}

const sys::CFString *asString(sys::CFTypeRef ref)
{
  const Object *o = object(ref, "null string");
  return o->kind == Object::Kind::String ? static_cast<const sys::CFString *>(o) : nullptr;
}

} // namespace

sys::CFStringRef createString(const std::string &text)
{
  ++g_live;
  return new sys::CFString(text, false);
}

bool isString(sys::CFTypeRef ref)
{
  return ref != nullptr && asString(ref) != nullptr;
}

std::string stringText(sys::CFTypeRef ref)
{
  const sys::CFString *string = ref == nullptr ? nullptr : asString(ref);
  if (string == nullptr) {
    throw std::invalid_argument("not a string");
  }
  return string->text;
}

long retainCount(sys::CFTypeRef ref)
{
  return object(ref, "CFGetRetainCount of null")->retains.load();
}

std::size_t liveObjects()
{
  return g_live.load();
}

std::size_t callCount()
{
  return g_calls.load();
}

} // namespace brimlock::standin::cf

namespace brimlock::audio::sys {

using brimlock::standin::cf::Object;

CFStringRef cfStringMakeConstant(const char *text)
{
  ++brimlock::standin::cf::g_calls;
  auto &c = brimlock::standin::cf::constants();
  std::lock_guard lock(c.mutex);
  auto &slot = c.strings[text];
  if (!slot) {
    slot = std::make_unique<CFString>(text, true);
  }
  return slot.get();
}

CFUUIDRef cfUUIDGetConstantUUIDWithBytes(const CFUUIDBytes &bytes)
{
  ++brimlock::standin::cf::g_calls;
  auto &c = brimlock::standin::cf::constants();
  std::lock_guard lock(c.mutex);
  auto &slot = c.uuids[bytes.bytes];
  if (!slot) {
    slot = std::make_unique<CFUUID>(bytes, true);
  }
  return slot.get();
}

CFUUIDRef cfUUIDCreateFromUUIDBytes(CFAllocatorRef, const CFUUIDBytes &bytes)
{
  ++brimlock::standin::cf::g_calls;
  ++brimlock::standin::cf::g_live;
  return new CFUUID(bytes, false);
}

CFTypeRef cfRetain(CFTypeRef ref)
{
  ++brimlock::standin::cf::g_calls;
  brimlock::standin::cf::object(ref, "CFRetain of null")->retains.fetch_add(1);
  return ref;
}

void cfRelease(CFTypeRef ref)
{
  ++brimlock::standin::cf::g_calls;
  const Object *o = brimlock::standin::cf::object(ref, "CFRelease of null");
  const long left = o->retains.fetch_sub(1) - 1;
  if (left < 0) {
    brimlock::standin::cf::fault("CFRelease of a released object");
  }
  if (left == 0 && !o->constant) {
    --brimlock::standin::cf::g_live;
    if (o->kind == Object::Kind::String) {
      delete static_cast<const CFString *>(o);
    } else {
      delete static_cast<const CFUUID *>(o);
    }
  }
}

bool cfEqual(CFTypeRef a, CFTypeRef b)
{
  ++brimlock::standin::cf::g_calls;
  const Object *x = brimlock::standin::cf::object(a, "CFEqual with null");
  const Object *y = brimlock::standin::cf::object(b, "CFEqual with null");
  if (x == y) {
    return true;
  }
  if (x->kind != y->kind) {
    return false;
  }
  if (x->kind == Object::Kind::String) {
    return static_cast<const CFString *>(x)->text == static_cast<const CFString *>(y)->text;
  }
  return static_cast<const CFUUID *>(x)->bytes.bytes == static_cast<const CFUUID *>(y)->bytes.bytes;
}

} // namespace brimlock::audio::sys
