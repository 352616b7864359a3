#include "gui/audio/CoreAudioDevices.h"

#include <QVariantMap>

namespace brimlock::audio {

bool readSystemDevices(std::vector<sys::AudioObjectID> &devices)
{
  devices.clear();
  const sys::AudioObjectPropertyAddress address = globalAddress(sys::kAudioHardwarePropertyDevices);
  std::uint32_t size = 0;
  if (sys::audioObjectGetPropertyDataSize(sys::kAudioObjectSystemObject, address, size) != 0) {
    return false;
  }
  devices.resize(size / sizeof(sys::AudioObjectID));
  size = static_cast<std::uint32_t>(devices.size() * sizeof(sys::AudioObjectID));
  if (sys::audioObjectGetPropertyData(sys::kAudioObjectSystemObject, address, size, devices.data()) != 0) {
    devices.clear();
    return false;
  }
  devices.resize(size / sizeof(sys::AudioObjectID));
  return true;
}

std::string readDeviceString(sys::AudioObjectID device, sys::AudioObjectPropertySelector selector)
{
  std::string text;
  if (sys::audioObjectGetPropertyString(device, globalAddress(selector), text) != 0) {
    text.clear();
  }
  return text;
}

bool isDriverDevice(const std::string &uid)
{
  return uid.starts_with(kDriverDevicePrefix);
}

QVariantList scanDevices(sys::AudioObjectPropertyScope scope)
{
  QVariantList entries;
  std::vector<sys::AudioObjectID> devices;
  if (!readSystemDevices(devices)) {
    return entries;
  }
  const sys::AudioObjectPropertyAddress streams{sys::kAudioDevicePropertyStreams, scope,
                                                sys::kAudioObjectPropertyElementMain};
  for (const sys::AudioObjectID device : devices) {
    std::uint32_t size = 0;
    if (sys::audioObjectGetPropertyDataSize(device, streams, size) != 0 || size == 0) {
      continue;
    }
    const std::string uid = readDeviceString(device, sys::kAudioDevicePropertyDeviceUID);
    entries.append(QVariantMap{
        {QStringLiteral("id"), QString::fromStdString(uid)},
        {QStringLiteral("name"),
         QString::fromStdString(readDeviceString(device, sys::kAudioObjectPropertyName))},
        {QStringLiteral("nativeId"), QVariant::fromValue<std::uint32_t>(device)},
        {QStringLiteral("virtual"), isDriverDevice(uid)},
    });
  }
  return entries;
}

sys::AudioObjectID findDevice(const QVariantList &devices, const QString &uid, bool lastMatch)
{
  sys::AudioObjectID found = sys::kAudioObjectUnknown;
  for (const QVariant &entry : devices) {
    const QVariantMap device = entry.toMap();
    if (device.value(QStringLiteral("id")).toString() == uid) {
      found = device.value(QStringLiteral("nativeId")).value<std::uint32_t>();
      if (!lastMatch) {
        break;
      }
    }
  }
  return found;
}

bool readStreamFormat(sys::AudioObjectID object, sys::AudioObjectPropertySelector selector,
                      sys::AudioObjectPropertyScope scope, sys::AudioStreamBasicDescription &format)
{
  std::uint32_t size = sizeof format;
  const sys::AudioObjectPropertyAddress address{selector, scope, sys::kAudioObjectPropertyElementMain};
  return sys::audioObjectGetPropertyData(object, address, size, &format) == 0 && size == sizeof format;
}

void endIOProc(sys::AudioObjectID device, sys::AudioDeviceIOProcID &procID)
{
  if (procID != nullptr) {
    sys::audioDeviceStop(device, procID);
    sys::audioDeviceDestroyIOProcID(device, procID);
    procID = nullptr;
  }
}

HostTimebase::HostTimebase()
{
  sys::MachTimebaseInfo info;
  if (sys::machTimebaseInfo(info) == 0 && info.numer != 0 && info.denom != 0) {
    m_numer = info.numer;
    m_denom = info.denom;
  }
}

} // namespace brimlock::audio
