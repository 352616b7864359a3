#pragma once

#include "core/AppUtil.h"

class IEventQueue;

// The application utility of the core on macOS: it runs the application on the calling thread
// and reads the keyboard languages from the Text Input Sources service.
class AppUtilUnix : public AppUtil
{
public:
  // The queue is not kept.
  explicit AppUtilUnix(IEventQueue *events);

  int run() override;
  // A source counts with the first of its languages that the service can hand over as text.
  std::vector<std::string> getKeyboardLayoutList() override;
  // Empty under a Wayland session, where the current layout cannot be read.
  std::string getCurrentLanguageCode() override;
};

// The primary language of a language tag ("en" for "en-GB" or "en_GB"), so that a regional
// variant matches the two-letter codes the peers exchange.
std::string primaryLanguage(const std::string &languageTag);
