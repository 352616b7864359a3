#include "core/platform/standin/MacSystemStandin.h"

#include "core/platform/MacInputSources.h"
#include "core/platform/MacProcess.h"

#include <atomic>
#include <mutex>

std::mutex g_tisMutex;

namespace brimlock::core::sys {

// A reference to a copy of one simulated source, so that a later change of the set cannot
// invalidate a reference the code still holds.
struct InputSource
{
  std::vector<std::string> languages;
};

} // namespace brimlock::core::sys

namespace {

struct SimulatedMac
{
  std::mutex mutex;
  std::vector<brimlock::core::standin::KeyboardSource> sources{{{"en"}, true}};
  int current = 0;
  std::atomic<int> liveReferences{0};
  std::atomic<std::uint32_t> lastTransform{0};
};

SimulatedMac &mac()
{
  static SimulatedMac simulated;
  return simulated;
}

brimlock::core::sys::InputSourceRef makeReference(const brimlock::core::standin::KeyboardSource &source)
{
  ++mac().liveReferences;
  return new brimlock::core::sys::InputSource{source.languages};
}

} // namespace

namespace brimlock::core::sys {

std::int32_t transformCurrentProcessType(std::uint32_t transformState)
{
  mac().lastTransform = transformState;
  return 0;
}

std::vector<InputSourceRef> createEnabledKeyboardInputSourceList()
{
  std::lock_guard lock(mac().mutex);
  std::vector<InputSourceRef> list;
  for (const auto &source : mac().sources) {
    if (source.enabled) {
      list.push_back(makeReference(source));
    }
  }
  return list;
}

InputSourceRef copyCurrentKeyboardInputSource()
{
  std::lock_guard lock(mac().mutex);
  const int current = mac().current;
  if (current < 0 || current >= static_cast<int>(mac().sources.size())) {
    return nullptr;
  }
  return makeReference(mac().sources[static_cast<size_t>(current)]);
}

std::vector<std::string> inputSourceLanguages(InputSourceRef source)
{
  return source->languages;
}

void releaseInputSource(InputSourceRef source)
{
  --mac().liveReferences;
  delete source;
}

} // namespace brimlock::core::sys

namespace brimlock::core::standin {

void setKeyboardSources(std::vector<KeyboardSource> sources, int current)
{
  std::lock_guard lock(mac().mutex);
  mac().sources = std::move(sources);
  mac().current = current;
}

int liveInputSourceReferences()
{
  return mac().liveReferences;
}

std::uint32_t lastProcessTransform()
{
  return mac().lastTransform;
}

} // namespace brimlock::core::standin
