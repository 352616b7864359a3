#pragma once

#include <mutex>
#include <string>
#include <vector>

// The core's thin layer over the macOS Text Input Sources service: one function per platform
// call, with the platform's meaning. On this machine it is served by a stand-in.
//
// The service is not safe to enter from two threads at once: every call is made while holding
// g_tisMutex, and only around that one call.
namespace brimlock::core::sys {

struct InputSource;
// A reference to one input source; every reference these calls return must be released.
using InputSourceRef = InputSource *;

// TISCreateInputSourceList filtered on the keyboard input source category, without the sources
// that are installed but not enabled: the enabled keyboard sources in the system's order.
std::vector<InputSourceRef> createEnabledKeyboardInputSourceList();

// TISCopyCurrentKeyboardInputSource; null when the system has none.
InputSourceRef copyCurrentKeyboardInputSource();

// TISGetInputSourceProperty with kTISPropertyInputSourceLanguages: the source's languages
// (BCP 47 tags such as "en" or "zh-Hans"), each as its UTF-8 text, in the source's order.
std::vector<std::string> inputSourceLanguages(InputSourceRef source);

// CFRelease of a reference returned above.
void releaseInputSource(InputSourceRef source);

} // namespace brimlock::core::sys

// Held around every single call into the Text Input Sources service, by this process's
// keyboard-language code and its keyboard back end alike. Plain and not recursive.
extern std::mutex g_tisMutex;
