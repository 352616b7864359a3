#pragma once

// What the audio driver and the GUI program agree on through the audio server: the identifiers of
// the driver's devices and the custom properties of its microphone. Plain constants with no
// platform types, so that the driver and the GUI's audio layer both include this one copy.

#include <cstdint>

namespace brimlock::audio {

// Every device of the driver carries this prefix: the GUI never captures or taps one of them.
inline constexpr const char *kDriverDevicePrefix = "app.tolvane.";
// The microphone any program can record from, and the bridge, the only device the GUI plays into.
inline constexpr const char *kDriverMicrophoneUid = "app.tolvane.microphone";
inline constexpr const char *kDriverBridgeUid = "app.tolvane.audio-bridge";
// The model of both devices.
inline constexpr const char *kDriverModelUid = "app.tolvane.audio.v1";

// The custom properties, four-character codes with the first character in the high byte: the
// driver's version ('tvvr', read on either device), a flush of the microphone ('tvfl', written 1)
// and its mute ('tvmu', written 1 or 0). Each value is a 32-bit unsigned integer.
inline constexpr std::uint32_t kDriverVersionProperty = 0x74767672;
inline constexpr std::uint32_t kDriverFlushProperty = 0x7476666c;
inline constexpr std::uint32_t kDriverMuteProperty = 0x74766d75;
inline constexpr std::uint32_t kDriverVersion = 1;

} // namespace brimlock::audio
