#include "core/AppUtilUnix.h"

#include "core/IApp.h"
#include "platform/macos/InputSourceMutex.h"
#include "platform/macos/sys/InputSources.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace sys = brimlock::macos::sys;

namespace {

// The platform hands a language over as text through a buffer of this size, its terminating
// zero included; a longer language does not convert.
constexpr size_t kLanguageBufferSize = 128;

int startStatic()
{
  return AppUtil::instance().app()->start();
}

std::optional<std::string> firstConvertibleLanguage(const sys::InputSourceRef &source)
{
  std::vector<std::string> languages;
  {
    std::lock_guard lock(g_tisMutex);
    languages = sys::tisGetInputSourceLanguages(source);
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
    sys::InputSourceFilter keyboards;
    keyboards.category = sys::kTISCategoryKeyboardInputSource;
    std::lock_guard lock(g_tisMutex);
    sources = sys::tisCreateInputSourceList(keyboards, false).value_or(std::vector<sys::InputSourceRef>());
  }
  std::vector<std::string> codes;
  for (const sys::InputSourceRef &source : sources) {
    const std::optional<std::string> language = firstConvertibleLanguage(source);
    if (language) {
      const std::string code = primaryLanguage(*language);
      if (code.size() == 2 && std::find(codes.begin(), codes.end(), code) == codes.end()) {
        codes.push_back(code);
      }
    }
  }
  return codes;
}

std::string AppUtilUnix::getCurrentLanguageCode()
{
  if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) {
    return {};
  }
  sys::InputSourceRef source;
  {
    std::lock_guard lock(g_tisMutex);
    source = sys::tisCopyCurrentKeyboardInputSource();
  }
  if (!source) {
    return {};
  }
  const std::optional<std::string> language = firstConvertibleLanguage(source);
  return language ? primaryLanguage(*language) : std::string();
}
