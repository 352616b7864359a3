#include "standin/audio/AudioPlugInHost.h"

#include "standin/audio/HostClock.h"

#include <QFile>
#include <QVariant>
#include <QXmlStreamReader>

#include <dlfcn.h>
#include <stdexcept>

namespace sys = brimlock::audio::sys;

// The server's own interface handed to Initialize. Drivers may keep it to notify property changes.
struct brimlock::audio::sys::AudioServerPlugInHostInterface
{
  brimlock::standin::AudioPlugInHost *host = nullptr;
};

namespace brimlock::standin {

namespace {

// The registry's spelling of the audio server plug-in type.
constexpr const char *kPlugInTypeText = "443ABAB8-E7B3-491A-B985-BEB9187030DB";

QVariant readValue(QXmlStreamReader &xml);

// Reads the children of the element just opened, up to its end.
QVariant readContainer(QXmlStreamReader &xml, bool dictionary)
{
  QVariantMap map;
  QVariantList list;
  QString key;
  while (xml.readNextStartElement()) {
    if (dictionary && xml.name() == QLatin1String("key")) {
      key = xml.readElementText();
      continue;
    }
    const QVariant value = readValue(xml);
    if (dictionary) {
      map.insert(key, value);
    } else {
      list.append(value);
    }
  }
  return dictionary ? QVariant(map) : QVariant(list);
}

QVariant readValue(QXmlStreamReader &xml)
{
  if (xml.name() == QLatin1String("dict")) {
    return readContainer(xml, true);
  }
  if (xml.name() == QLatin1String("array")) {
    return readContainer(xml, false);
  }
  if (xml.name() == QLatin1String("string")) {
    return xml.readElementText();
  }
  xml.skipCurrentElement(); // numbers, booleans, data and dates: nothing here needs them
  return {};
}

// The name of the function the Info.plist registers as a factory for the plug-in type.
std::string factoryName(const std::string &infoPlist)
{
  QFile file(QString::fromStdString(infoPlist));
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read " + infoPlist + ": " + file.errorString().toStdString());
  }
  QXmlStreamReader xml(&file);
  QVariantMap info;
  if (xml.readNextStartElement() && xml.name() == QLatin1String("plist") && xml.readNextStartElement() &&
      xml.name() == QLatin1String("dict")) {
    info = readContainer(xml, true).toMap();
  }
  if (xml.hasError()) {
    throw std::runtime_error(infoPlist + " is no property list: " + xml.errorString().toStdString());
  }
  const QVariantMap factories = info.value(QStringLiteral("CFPlugInFactories")).toMap();
  const QVariantList ids =
      info.value(QStringLiteral("CFPlugInTypes")).toMap().value(kPlugInTypeText).toList();
  for (const QVariant &id : ids) {
    const QString name = factories.value(id.toString()).toString();
    if (!name.isEmpty()) {
      return name.toStdString();
    }
  }
  throw std::runtime_error(infoPlist + " registers no factory for the audio server plug-in type");
}

std::string statusText(sys::OSStatus status)
{
  return std::to_string(status);
}

} // namespace

AudioPlugInHost::AudioPlugInHost(const Bundle &bundle)
    : m_hostInterface(std::make_unique<sys::AudioServerPlugInHostInterface>())
{
  m_hostInterface->host = this;
  const std::string name = factoryName(bundle.infoPlist);
  m_module = dlopen(bundle.executable.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_module == nullptr) {
    throw std::runtime_error("cannot load " + bundle.executable + ": " + dlerror());
  }
  try {
    m_factory = reinterpret_cast<sys::CFPlugInFactoryFunction>(dlsym(m_module, name.c_str()));
    if (m_factory == nullptr) {
      throw std::runtime_error(bundle.executable + " has no function " + name);
    }
    void *unknown = m_factory(nullptr, sys::cfUUIDGetConstantUUIDWithBytes(sys::kAudioServerPlugInTypeUUID));
    if (unknown == nullptr) {
      throw std::runtime_error(name + " made nothing for the audio server plug-in type");
    }
    // Every COM interface starts with the IUnknown entries, so the driver table's serve.
    const auto &iunknown = **static_cast<sys::AudioServerPlugInDriverRef>(unknown);
    void *driver = nullptr;
    const sys::HRESULT found =
        iunknown.QueryInterface(unknown, sys::kAudioServerPlugInDriverInterfaceUUID, &driver);
    iunknown.Release(unknown);
    if (found != sys::S_OK || driver == nullptr) {
      throw std::runtime_error("the plug-in has no driver interface");
    }
    m_driver = static_cast<sys::AudioServerPlugInDriverRef>(driver);
    if (const sys::OSStatus status = initialize(); status != 0) {
      entries().Release(m_driver);
      throw std::runtime_error("Initialize failed: " + statusText(status));
    }
  } catch (...) {
    dlclose(m_module);
    throw;
  }
}

AudioPlugInHost::~AudioPlugInHost()
{
  entries().Release(m_driver);
  dlclose(m_module);
}

sys::OSStatus AudioPlugInHost::initialize()
{
  return entries().Initialize(m_driver, m_hostInterface.get());
}

bool AudioPlugInHost::hasProperty(sys::AudioObjectID object,
                                  const sys::AudioObjectPropertyAddress &address) const
{
  return entries().HasProperty(m_driver, object, 0, &address) != 0;
}

sys::OSStatus AudioPlugInHost::isPropertySettable(sys::AudioObjectID object,
                                                  const sys::AudioObjectPropertyAddress &address,
                                                  bool &settable) const
{
  sys::Boolean flag = 0;
  const sys::OSStatus status = entries().IsPropertySettable(m_driver, object, 0, &address, &flag);
  settable = flag != 0;
  return status;
}

AudioPlugInHost::PropertyData AudioPlugInHost::propertySize(sys::AudioObjectID object,
                                                            const sys::AudioObjectPropertyAddress &address,
                                                            std::span<const unsigned char> qualifier) const
{
  PropertyData data;
  data.status = entries().GetPropertyDataSize(m_driver, object, 0, &address,
                                              static_cast<std::uint32_t>(qualifier.size()),
                                              qualifier.empty() ? nullptr : qualifier.data(), &data.size);
  return data;
}

AudioPlugInHost::PropertyData AudioPlugInHost::property(sys::AudioObjectID object,
                                                        const sys::AudioObjectPropertyAddress &address,
                                                        std::uint32_t capacity,
                                                        std::span<const unsigned char> qualifier) const
{
  PropertyData data;
  // Room beyond the capacity shows a driver writing past what it was given.
  std::vector<unsigned char> buffer(capacity + 16u, 0xA5);
  data.status = entries().GetPropertyData(
      m_driver, object, 0, &address, static_cast<std::uint32_t>(qualifier.size()),
      qualifier.empty() ? nullptr : qualifier.data(), capacity, &data.size, buffer.data());
  for (std::size_t i = capacity; i < buffer.size(); ++i) {
    if (buffer[i] != 0xA5) {
      throw std::logic_error("the driver wrote past the buffer it was given");
    }
  }
  if (data.status == 0) {
    if (data.size > capacity) {
      throw std::logic_error("the driver reported more than the buffer holds");
    }
    data.bytes.assign(buffer.begin(), buffer.begin() + data.size);
  }
  return data;
}

sys::OSStatus AudioPlugInHost::setProperty(sys::AudioObjectID object,
                                           const sys::AudioObjectPropertyAddress &address,
                                           std::span<const unsigned char> data) const
{
  return entries().SetPropertyData(m_driver, object, 0, &address, 0, nullptr,
                                   static_cast<std::uint32_t>(data.size()),
                                   data.empty() ? nullptr : data.data());
}

sys::OSStatus AudioPlugInHost::startIO(sys::AudioObjectID device) const
{
  return entries().StartIO(m_driver, device, 0);
}

sys::OSStatus AudioPlugInHost::stopIO(sys::AudioObjectID device) const
{
  return entries().StopIO(m_driver, device, 0);
}

AudioPlugInHost::ZeroTimeStamp AudioPlugInHost::zeroTimeStamp(sys::AudioObjectID device) const
{
  ZeroTimeStamp stamp;
  stamp.status =
      entries().GetZeroTimeStamp(m_driver, device, 0, &stamp.sampleTime, &stamp.hostTime, &stamp.seed);
  return stamp;
}

double AudioPlugInHost::currentSampleTime(sys::AudioObjectID device) const
{
  const ZeroTimeStamp stamp = zeroTimeStamp(device);
  if (stamp.status != 0) {
    throw std::runtime_error("GetZeroTimeStamp failed: " + statusText(stamp.status));
  }
  const double ticksPerFrame = static_cast<double>(HostClock::ticksPerSecond()) / 48000.0;
  return stamp.sampleTime + static_cast<double>(HostClock::now() - stamp.hostTime) / ticksPerFrame;
}

AudioPlugInHost::CycleResult AudioPlugInHost::ioCycle(sys::AudioObjectID device, sys::AudioObjectID stream,
                                                      std::uint32_t operation, double sampleTime,
                                                      std::span<float> buffer, bool sampleTimeValid)
{
  CycleResult result;
  sys::Boolean willDo = 0;
  sys::Boolean inPlace = 0;
  result.status = entries().WillDoIOOperation(m_driver, device, 0, operation, &willDo, &inPlace);
  result.willDo = result.status == 0 && willDo != 0;
  if (!result.willDo) {
    return result;
  }
  sys::AudioServerPlugInIOCycleInfo cycle;
  cycle.mIOCycleCounter = ++m_cycles;
  cycle.mNominalIOBufferFrameSize = static_cast<std::uint32_t>(buffer.size());
  sys::AudioTimeStamp &time =
      operation == sys::kAudioServerPlugInIOOperationReadInput ? cycle.mInputTime : cycle.mOutputTime;
  time.mSampleTime = sampleTime;
  time.mHostTime = HostClock::now();
  time.mRateScalar = 1.0;
  time.mFlags =
      sys::kAudioTimeStampHostTimeValid | (sampleTimeValid ? sys::kAudioTimeStampSampleTimeValid : 0);
  const auto frames = static_cast<std::uint32_t>(buffer.size());
  result.status = entries().BeginIOOperation(m_driver, device, 0, operation, frames, &cycle);
  if (result.status != 0) {
    return result;
  }
  result.status =
      entries().DoIOOperation(m_driver, device, stream, 0, operation, frames, &cycle, buffer.data(), nullptr);
  const sys::OSStatus ended = entries().EndIOOperation(m_driver, device, 0, operation, frames, &cycle);
  if (result.status == 0) {
    result.status = ended;
  }
  return result;
}

} // namespace brimlock::standin
