#include "gui/audio/sys/CaptureAuthorization.h"

#include "standin/audio/SimulatedAudioState.h"

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace brimlock::audio::sys {

namespace simulated = standin::audiosystem;
using simulated::state;

AVAuthorizationStatus avCaptureAuthorizationStatusForAudio()
{
  std::lock_guard lock(state().mutex);
  return state().permission;
}

void avCaptureRequestAccessForAudio(std::function<void(bool granted)> completionHandler)
{
  std::optional<bool> answer;
  {
    std::lock_guard lock(state().mutex);
    ++state().accessRequests;
    answer = state().accessAnswer;
  }
  // Without an answer the user never answers, and the handler never runs.
  if (!answer) {
    return;
  }
  std::thread([granted = *answer, handler = std::move(completionHandler)] {
    {
      std::lock_guard lock(state().mutex);
      state().permission = granted ? AVAuthorizationStatus::Authorized : AVAuthorizationStatus::Denied;
    }
    if (handler) {
      handler(granted);
    }
  }).detach();
}

} // namespace brimlock::audio::sys
