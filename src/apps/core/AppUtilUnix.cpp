#include "core/AppUtilUnix.h"

#include "core/IApp.h"
#include "core/platform/MacInputSources.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace sys = brimlock::core::sys;

namespace {

// The platform hands a language over as text through a buffer of this size, its terminating
// zero included; a longer language does not convert.
constexpr size_t kLanguageBufferSize = 128;

int startStatic()
{
  return AppUtil::instance().app()->start();
}

std::optional<std::string> firstConvertibleLanguage(sys::InputSourceRef source)
{
  std::vector<std::string> languages;
  {
    std::lock_guard lock(g_tisMutex);
    languages = sys::inputSourceLanguages(source);
  }
  for (const std::string &language : languages) {
    if (language.size() < kLanguageBufferSize) {
      return language;
    }
  }
  return std::nullopt;
}

} // namespace

std::string primaryLanguage(const std::string &languageTag)
{
  return languageTag.substr(0, languageTag.find_first_of("-_"));
}

AppUtilUnix::AppUtilUnix(IEventQueue *) {}

int AppUtilUnix::run()
{
  return app()->runInner(&startStatic);
}

std::vector<std::string> AppUtilUnix::getKeyboardLayoutList()
{
  std::vector<sys::InputSourceRef> sources;
  {
    std::lock_guard lock(g_tisMutex);
    sources = sys::createEnabledKeyboardInputSourceList();
  }
  std::vector<std::string> codes;
  for (sys::InputSourceRef source : sources) {
    const std::optional<std::string> language = firstConvertibleLanguage(source);
    if (language) {
      const std::string code = primaryLanguage(*language);
      if (code.size() == 2 && std::find(codes.begin(), codes.end(), code) == codes.end()) {
        codes.push_back(code);
      }
    }
  }
  for (sys::InputSourceRef source : sources) {
    std::lock_guard lock(g_tisMutex);
    sys::releaseInputSource(source);
  }
  return codes;
}

std::string AppUtilUnix::getCurrentLanguageCode()
{
  if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) {
    return {};
  }
  sys::InputSourceRef source = nullptr;
  {
    std::lock_guard lock(g_tisMutex);
    source = sys::copyCurrentKeyboardInputSource();
  }
  if (source == nullptr) {
    return {};
  }
  const std::optional<std::string> language = firstConvertibleLanguage(source);
  {
    std::lock_guard lock(g_tisMutex);
    sys::releaseInputSource(source);
  }
  return language ? primaryLanguage(*language) : std::string();
}
