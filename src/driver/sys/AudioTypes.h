#pragma once

// The audio platform's value types and numeric constants: object ids and property addresses,
// result codes, classes, scopes and property selectors, stream formats and time stamps, laid out
// as the platform lays them out. The driver passes them through the plug-in interface, the GUI's
// audio layer through the hardware calls: one copy, kept with the driver, which may include only
// its own folder.

#include <cstdint>

namespace brimlock::audio::sys {

// A four-character code as the platform writes them: 'abcd' with 'a' in the high byte.
constexpr std::uint32_t fourCC(const char (&code)[5])
{
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

using OSStatus = std::int32_t;
using Boolean = std::uint8_t;
using AudioObjectID = std::uint32_t;
using AudioClassID = std::uint32_t;
using AudioObjectPropertySelector = std::uint32_t;
using AudioObjectPropertyScope = std::uint32_t;
using AudioObjectPropertyElement = std::uint32_t;

// Result codes of the hardware calls.
inline constexpr OSStatus kAudioHardwareNoError = 0;
inline constexpr OSStatus kAudioHardwareUnspecifiedError = static_cast<OSStatus>(fourCC("what"));
inline constexpr OSStatus kAudioHardwareIllegalOperationError = static_cast<OSStatus>(fourCC("nope"));
inline constexpr OSStatus kAudioHardwareBadObjectError = static_cast<OSStatus>(fourCC("!obj"));
inline constexpr OSStatus kAudioHardwareBadDeviceError = static_cast<OSStatus>(fourCC("!dev"));
inline constexpr OSStatus kAudioHardwareUnknownPropertyError = static_cast<OSStatus>(fourCC("who?"));
inline constexpr OSStatus kAudioHardwareBadPropertySizeError = static_cast<OSStatus>(fourCC("!siz"));
inline constexpr OSStatus kAudioHardwareUnsupportedOperationError = static_cast<OSStatus>(fourCC("unop"));

inline constexpr AudioObjectID kAudioObjectUnknown = 0;
inline constexpr AudioObjectID kAudioObjectSystemObject = 1;

// Classes.
inline constexpr AudioClassID kAudioObjectClassID = fourCC("aobj");
inline constexpr AudioClassID kAudioPlugInClassID = fourCC("aplg");
inline constexpr AudioClassID kAudioDeviceClassID = fourCC("adev");
inline constexpr AudioClassID kAudioStreamClassID = fourCC("astr");

// Scopes and the main element.
inline constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeGlobal = fourCC("glob");
inline constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeInput = fourCC("inpt");
inline constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeOutput = fourCC("outp");
inline constexpr AudioObjectPropertyElement kAudioObjectPropertyElementMain = 0;

// Properties of every object.
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyBaseClass = fourCC("bcls");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyClass = fourCC("clas");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyOwner = fourCC("stdv");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyName = fourCC("lnam");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyManufacturer = fourCC("lmak");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyOwnedObjects = fourCC("ownd");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyControlList = fourCC("ctrl");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyCustomPropertyInfoList = fourCC("cust");
// Properties of the system object.
inline constexpr AudioObjectPropertySelector kAudioHardwarePropertyDevices = fourCC("dev#");
inline constexpr AudioObjectPropertySelector kAudioHardwarePropertyDefaultOutputDevice = fourCC("dOut");
// Properties of a plug-in.
inline constexpr AudioObjectPropertySelector kAudioPlugInPropertyDeviceList = fourCC("dev#");
inline constexpr AudioObjectPropertySelector kAudioPlugInPropertyTranslateUIDToDevice = fourCC("uidd");
inline constexpr AudioObjectPropertySelector kAudioPlugInPropertyResourceBundle = fourCC("rsrc");
// Properties of a device.
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceUID = fourCC("uid ");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyModelUID = fourCC("muid");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyTransportType = fourCC("tran");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyRelatedDevices = fourCC("akin");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyClockDomain = fourCC("clkd");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceIsAlive = fourCC("livn");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceIsRunning = fourCC("goin");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceCanBeDefaultDevice = fourCC("dflt");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceCanBeDefaultSystemDevice =
    fourCC("sflt");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyLatency = fourCC("ltnc");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertySafetyOffset = fourCC("saft");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyStreams = fourCC("stm#");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyBufferFrameSize = fourCC("fsiz");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyBufferFrameSizeRange = fourCC("fsz#");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyZeroTimeStampPeriod = fourCC("ring");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyNominalSampleRate = fourCC("nsrt");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyAvailableNominalSampleRates = fourCC("nsr#");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyIsHidden = fourCC("hidn");
// Properties of a stream.
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyIsActive = fourCC("sact");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyDirection = fourCC("sdir");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyTerminalType = fourCC("term");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyStartingChannel = fourCC("schn");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyLatency = fourCC("ltnc");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyVirtualFormat = fourCC("sfmt");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyPhysicalFormat = fourCC("pft ");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyAvailableVirtualFormats = fourCC("sfma");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyAvailablePhysicalFormats = fourCC("pfta");
// Properties of a process tap.
inline constexpr AudioObjectPropertySelector kAudioTapPropertyUID = fourCC("tuid");
inline constexpr AudioObjectPropertySelector kAudioTapPropertyFormat = fourCC("tfmt");

// Transport types of a device.
inline constexpr std::uint32_t kAudioDeviceTransportTypeBuiltIn = fourCC("bltn");
inline constexpr std::uint32_t kAudioDeviceTransportTypeAggregate = fourCC("grup");
inline constexpr std::uint32_t kAudioDeviceTransportTypeVirtual = fourCC("virt");
inline constexpr std::uint32_t kAudioDeviceTransportTypeUSB = fourCC("usb ");
inline constexpr std::uint32_t kAudioDeviceTransportTypeBluetooth = fourCC("blue");
inline constexpr std::uint32_t kAudioDeviceTransportTypeBluetoothLE = fourCC("blea");
inline constexpr std::uint32_t kAudioDeviceTransportTypeHDMI = fourCC("hdmi");
inline constexpr std::uint32_t kAudioDeviceTransportTypeDisplayPort = fourCC("dprt");
inline constexpr std::uint32_t kAudioDeviceTransportTypeAirPlay = fourCC("airp");
inline constexpr std::uint32_t kAudioDeviceTransportTypeThunderbolt = fourCC("thun");

// Terminal types of a stream.
inline constexpr std::uint32_t kAudioStreamTerminalTypeMicrophone = fourCC("micr");
inline constexpr std::uint32_t kAudioStreamTerminalTypeSpeaker = fourCC("spkr");

// Sample formats.
inline constexpr std::uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
inline constexpr std::uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr std::uint32_t kAudioFormatFlagIsBigEndian = 1u << 1;
inline constexpr std::uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr std::uint32_t kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr std::uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

inline constexpr std::uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
inline constexpr std::uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

struct AudioObjectPropertyAddress
{
  AudioObjectPropertySelector mSelector = 0;
  AudioObjectPropertyScope mScope = 0;
  AudioObjectPropertyElement mElement = 0;
};

struct AudioValueRange
{
  double mMinimum = 0;
  double mMaximum = 0;
};

// 40 bytes, as the platform lays it out.
struct AudioStreamBasicDescription
{
  double mSampleRate = 0;
  std::uint32_t mFormatID = 0;
  std::uint32_t mFormatFlags = 0;
  std::uint32_t mBytesPerPacket = 0;
  std::uint32_t mFramesPerPacket = 0;
  std::uint32_t mBytesPerFrame = 0;
  std::uint32_t mChannelsPerFrame = 0;
  std::uint32_t mBitsPerChannel = 0;
  std::uint32_t mReserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

struct AudioStreamRangedDescription
{
  AudioStreamBasicDescription mFormat;
  AudioValueRange mSampleRateRange;
};

// 64 bytes, as the platform lays it out.
struct AudioTimeStamp
{
  double mSampleTime = 0;
  std::uint64_t mHostTime = 0;
  double mRateScalar = 0;
  std::uint64_t mWordClockTime = 0;
  std::uint64_t mSMPTETime[3] = {};
  std::uint32_t mFlags = 0;
  std::uint32_t mReserved = 0;
};
static_assert(sizeof(AudioTimeStamp) == 64);

} // namespace brimlock::audio::sys
