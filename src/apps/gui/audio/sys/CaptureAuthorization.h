#pragma once

// AVFoundation's authorisation for audio capture (AVCaptureDevice with the audio media type).
// One function per platform call, meaning kept.

#include <cstdint>
#include <functional>

namespace brimlock::audio::sys {

// AVAuthorizationStatus.
enum class AVAuthorizationStatus : std::int32_t {
  NotDetermined = 0,
  Restricted = 1,
  Denied = 2,
  Authorized = 3,
};

// [AVCaptureDevice authorizationStatusForMediaType:AVMediaTypeAudio].
AVAuthorizationStatus avCaptureAuthorizationStatusForAudio();
// [AVCaptureDevice requestAccessForMediaType:AVMediaTypeAudio completionHandler:]: the system asks
// the user; the handler runs later, on an arbitrary thread, with the answer.
void avCaptureRequestAccessForAudio(std::function<void(bool granted)> completionHandler);

} // namespace brimlock::audio::sys
