#pragma once

// Watching the system go to sleep and wake up, for the audio controller.

#include <QObject>

#include <functional>
#include <memory>

namespace brimlock::audio {

// Starts watching at once: callback runs, on context's thread, when the system is about to sleep
// and again when it has woken (it is not told which), as long as context exists. The watch lasts
// until the returned monitor is destroyed. context must not be null nor callback empty
// (std::invalid_argument).
std::unique_ptr<QObject> createAudioPowerMonitor(QObject *context, std::function<void()> callback);

} // namespace brimlock::audio
