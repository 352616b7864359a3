// The driver's objects answer the audio server's property calls as published: every property of
// every object with its size and value, the errors for what an object lacks, the custom
// properties, the plug-in's entry and its reference counting.

#include "DriverFixture.h"
#include "standin/audio/CoreFoundationObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace driver_test {
namespace {

namespace cf = brimlock::standin::cf;

constexpr sys::OSStatus kNope = sys::kAudioHardwareIllegalOperationError;
constexpr sys::OSStatus kBadObject = sys::kAudioHardwareBadObjectError;
constexpr sys::OSStatus kUnknown = sys::kAudioHardwareUnknownPropertyError;
constexpr sys::OSStatus kBadSize = sys::kAudioHardwareBadPropertySizeError;
constexpr sys::OSStatus kUnsupported = sys::kAudioHardwareUnsupportedOperationError;

using Ids = std::vector<sys::AudioObjectID>;
using Raw = std::vector<unsigned char>;
// What a property holds: a 32-bit number, a 64-bit float, a string's text, an object list, or
// raw bytes (structures); monostate for a property that the object does not have.
using Value = std::variant<std::monostate, std::uint32_t, double, std::string, Ids, Raw>;

struct PropertyCase
{
  sys::AudioObjectID object;
  const char *selector;
  const char *scope;
  Value value;
  sys::OSStatus error = 0;
};

std::uint32_t code(const char *text)
{
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

constexpr sys::AudioStreamBasicDescription kFormat{48000.0, sys::fourCC("lpcm"), 9, 4, 1, 4, 1, 32, 0};

Raw formatBytes()
{
  return bytesOf(kFormat);
}

Raw rangedFormatBytes()
{
  return bytesOf(sys::AudioStreamRangedDescription{kFormat, {48000.0, 48000.0}});
}

Raw rangeBytes(double low, double high)
{
  return bytesOf(sys::AudioValueRange{low, high});
}

Raw customInfo(std::initializer_list<const char *> selectors)
{
  Raw bytes;
  for (const char *selector : selectors) {
    const Raw entry = bytesOf(sys::AudioServerPlugInCustomPropertyInfo{code(selector), 0, 0});
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  return bytes;
}

std::uint32_t sizeOf(const Value &value)
{
  if (std::holds_alternative<std::uint32_t>(value)) {
    return 4;
  }
  if (std::holds_alternative<double>(value) || std::holds_alternative<std::string>(value)) {
    return 8;
  }
  if (const Ids *ids = std::get_if<Ids>(&value)) {
    return static_cast<std::uint32_t>(ids->size() * sizeof(sys::AudioObjectID));
  }
  return static_cast<std::uint32_t>(std::get<Raw>(value).size());
}

std::string describe(const PropertyCase &c)
{
  return "object " + std::to_string(c.object) + " '" + c.selector + "' scope '" + c.scope + "'";
}

// clang-format off
const std::vector<PropertyCase> kProperties = {
  // The plug-in.
  {1, "bcls", "glob", code("aobj")},
  {1, "clas", "glob", code("aplg")},
  {1, "stdv", "glob", 0u},
  {1, "lnam", "glob", std::string("Tolvane Audio")},
  {1, "lmak", "glob", std::string("Tolvane")},
  {1, "ownd", "glob", Ids{2, 3}},
  {1, "ownd", "outp", Ids{2, 3}},
  {1, "ctrl", "glob", Ids{}},
  {1, "cust", "glob", Raw{}},
  {1, "dev#", "glob", Ids{2, 3}},
  {1, "rsrc", "glob", std::string("")},
  {1, "ltnc", "glob", {}, kUnknown},
  {1, "uid ", "glob", {}, kUnknown},
  {1, "tvvr", "glob", {}, kUnknown},
  {1, "sact", "glob", {}, kUnknown},
  // The microphone.
  {2, "bcls", "glob", code("aobj")},
  {2, "clas", "glob", code("adev")},
  {2, "stdv", "glob", 1u},
  {2, "lnam", "glob", std::string("Tolvane Microphone")},
  {2, "lmak", "glob", std::string("Tolvane")},
  {2, "ownd", "glob", Ids{4}},
  {2, "ownd", "inpt", Ids{4}},
  {2, "ownd", "outp", Ids{}},
  {2, "ctrl", "glob", Ids{}},
  {2, "cust", "glob", customInfo({"tvvr", "tvfl", "tvmu"})},
  {2, "uid ", "glob", std::string("app.tolvane.microphone")},
  {2, "muid", "glob", std::string("app.tolvane.audio.v1")},
  {2, "tran", "glob", code("virt")},
  {2, "akin", "glob", Ids{2, 3}},
  {2, "clkd", "glob", 0u},
  {2, "livn", "glob", 1u},
  {2, "goin", "glob", 0u},
  {2, "dflt", "inpt", 1u},
  {2, "dflt", "glob", 0u},
  {2, "dflt", "outp", 0u},
  {2, "sflt", "glob", 0u},
  {2, "ltnc", "inpt", 1024u},
  {2, "saft", "glob", 0u},
  {2, "stm#", "inpt", Ids{4}},
  {2, "stm#", "glob", Ids{4}},
  {2, "stm#", "outp", Ids{}},
  {2, "fsiz", "glob", 512u},
  {2, "fsz#", "glob", rangeBytes(512.0, 512.0)},
  {2, "ring", "glob", 512u},
  {2, "nsrt", "glob", 48000.0},
  {2, "nsr#", "glob", rangeBytes(48000.0, 48000.0)},
  {2, "hidn", "glob", 0u},
  {2, "tvvr", "glob", 1u},
  {2, "tvfl", "glob", 0u},
  {2, "tvmu", "glob", 1u},
  {2, "dev#", "glob", {}, kUnknown},
  {2, "sact", "glob", {}, kUnknown},
  {2, "zzzz", "glob", {}, kUnknown},
  // The bridge.
  {3, "bcls", "glob", code("aobj")},
  {3, "clas", "glob", code("adev")},
  {3, "stdv", "glob", 1u},
  {3, "lnam", "glob", std::string("Tolvane Audio Bridge")},
  {3, "lmak", "glob", std::string("Tolvane")},
  {3, "ownd", "glob", Ids{5}},
  {3, "ownd", "outp", Ids{5}},
  {3, "ownd", "inpt", Ids{}},
  {3, "cust", "glob", customInfo({"tvvr"})},
  {3, "uid ", "glob", std::string("app.tolvane.audio-bridge")},
  {3, "muid", "glob", std::string("app.tolvane.audio.v1")},
  {3, "tran", "glob", code("virt")},
  {3, "akin", "glob", Ids{2, 3}},
  {3, "goin", "glob", 0u},
  {3, "dflt", "inpt", 0u},
  {3, "dflt", "glob", 0u},
  {3, "dflt", "outp", 0u},
  {3, "ltnc", "outp", 0u},
  {3, "stm#", "outp", Ids{5}},
  {3, "stm#", "glob", Ids{5}},
  {3, "stm#", "inpt", Ids{}},
  {3, "nsrt", "glob", 48000.0},
  {3, "tvvr", "glob", 1u},
  {3, "tvfl", "glob", {}, kUnknown},
  {3, "tvmu", "glob", {}, kUnknown},
  // The microphone's stream.
  {4, "bcls", "glob", code("aobj")},
  {4, "clas", "glob", code("astr")},
  {4, "stdv", "glob", 2u},
  {4, "lnam", "glob", std::string("Tolvane Microphone")},
  {4, "ownd", "glob", Ids{}},
  {4, "cust", "glob", Raw{}},
  {4, "sact", "glob", 1u},
  {4, "sdir", "glob", 1u},
  {4, "term", "glob", code("micr")},
  {4, "schn", "glob", 1u},
  {4, "ltnc", "glob", 0u},
  {4, "sfmt", "glob", formatBytes()},
  {4, "pft ", "glob", formatBytes()},
  {4, "sfma", "glob", rangedFormatBytes()},
  {4, "pfta", "glob", rangedFormatBytes()},
  {4, "tvvr", "glob", {}, kUnknown},
  {4, "uid ", "glob", {}, kUnknown},
  // The bridge's stream.
  {5, "clas", "glob", code("astr")},
  {5, "stdv", "glob", 3u},
  {5, "lnam", "glob", std::string("Tolvane Audio Bridge")},
  {5, "sdir", "glob", 0u},
  {5, "term", "glob", code("spkr")},
  {5, "sfmt", "glob", formatBytes()},
  {5, "pfta", "glob", rangedFormatBytes()},
  {5, "tvmu", "glob", {}, kUnknown},
  // No such object.
  {0, "clas", "glob", {}, kBadObject},
  {6, "clas", "glob", {}, kBadObject},
};
// clang-format on

sys::AudioObjectPropertyAddress addressOf(const PropertyCase &c)
{
  return {code(c.selector), code(c.scope), 0};
}

class DriverProperties : public DriverTest
{
};

TEST_F(DriverProperties, everyObjectAnswersItsPropertiesWithTheirSizesAndValues)
{
  for (const PropertyCase &c : kProperties) {
    SCOPED_TRACE(describe(c));
    const sys::AudioObjectPropertyAddress where = addressOf(c);
    const AudioPlugInHost::PropertyData size = host->propertySize(c.object, where);
    EXPECT_EQ(size.status, c.error);
    EXPECT_EQ(host->hasProperty(c.object, where), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(host->property(c.object, where, 64).status, c.error);
      continue;
    }
    const std::uint32_t expectedSize = sizeOf(c.value);
    EXPECT_EQ(size.size, expectedSize);

    const AudioPlugInHost::PropertyData data = host->property(c.object, where, expectedSize);
    ASSERT_EQ(data.status, 0);
    ASSERT_EQ(data.size, expectedSize);
    if (const auto *text = std::get_if<std::string>(&c.value)) {
      sys::CFStringRef string = nullptr;
      std::memcpy(&string, data.bytes.data(), sizeof string);
      ASSERT_TRUE(cf::isString(string));
      EXPECT_EQ(cf::stringText(string), *text);
      // Handed out with one reference for the caller: releasing it leaves the driver's own.
      const long held = cf::retainCount(string);
      sys::cfRelease(string);
      EXPECT_EQ(cf::retainCount(string), held - 1);
    } else if (const auto *number = std::get_if<std::uint32_t>(&c.value)) {
      EXPECT_EQ(data.bytes, bytesOf(*number));
    } else if (const auto *real = std::get_if<double>(&c.value)) {
      EXPECT_EQ(data.bytes, bytesOf(*real));
    } else if (const auto *ids = std::get_if<Ids>(&c.value)) {
      Ids got(data.bytes.size() / sizeof(sys::AudioObjectID));
      if (!got.empty()) {
        std::memcpy(got.data(), data.bytes.data(), got.size() * sizeof(sys::AudioObjectID));
      }
      EXPECT_EQ(got, *ids);
    } else {
      EXPECT_EQ(data.bytes, std::get<Raw>(c.value));
    }
  }
}

TEST_F(DriverProperties, aBufferTooSmallGetsNothingButTheSize)
{
  for (const PropertyCase &c : kProperties) {
    const std::uint32_t needed = c.error == 0 ? sizeOf(c.value) : 0;
    if (needed == 0) {
      continue;
    }
    SCOPED_TRACE(describe(c));
    // Lists are never handed out in part.
    const AudioPlugInHost::PropertyData data = host->property(c.object, addressOf(c), needed - 1);
    EXPECT_EQ(data.status, kBadSize);
    EXPECT_EQ(data.size, needed);
  }
}

TEST_F(DriverProperties, aStringRefusedForItsBufferIsNotRetained)
{
  const sys::CFStringRef name = sys::cfStringMakeConstant("Tolvane Audio");
  const long before = cf::retainCount(name);
  const AudioPlugInHost::PropertyData data = host->property(kPlugIn, address("lnam"), 4);
  EXPECT_EQ(data.status, kBadSize);
  EXPECT_EQ(data.size, 8u);
  EXPECT_EQ(cf::retainCount(name), before);
}

TEST_F(DriverProperties, aNullAddressOrSizeIsAnIllegalOperation)
{
  const sys::AudioServerPlugInDriverInterface &driver = host->entries();
  const sys::AudioObjectPropertyAddress where = address("clas");
  std::uint32_t size = 0;
  std::uint32_t value = 0;
  EXPECT_EQ(driver.GetPropertyDataSize(host->driver(), kMicrophone, 0, nullptr, 0, nullptr, &size), kNope);
  EXPECT_EQ(driver.GetPropertyDataSize(host->driver(), kMicrophone, 0, &where, 0, nullptr, nullptr), kNope);
  EXPECT_EQ(driver.GetPropertyData(host->driver(), kMicrophone, 0, &where, 0, nullptr, 4, nullptr, &value),
            kNope);
  EXPECT_FALSE(driver.HasProperty(host->driver(), kMicrophone, 0, nullptr));
}

struct TranslationCase
{
  const char *name;
  std::vector<unsigned char> qualifier;
  sys::OSStatus status;
  sys::AudioObjectID device;
};

TEST_F(DriverProperties, theUIDTranslationFindsEachDeviceByItsIdentifier)
{
  const sys::CFStringRef microphone = cf::createString("app.tolvane.microphone");
  const sys::CFStringRef bridge = cf::createString("app.tolvane.audio-bridge");
  const sys::CFStringRef other = cf::createString("app.tolvane.speaker");
  const sys::CFUUIDRef uuid = sys::cfUUIDGetConstantUUIDWithBytes(sys::kAudioServerPlugInTypeUUID);
  const sys::CFTypeRef none = nullptr;
  const std::vector<TranslationCase> cases = {
      {"microphone", bytesOf(microphone), 0, kMicrophone},
      {"bridge", bytesOf(bridge), 0, kBridge},
      {"other string", bytesOf(other), 0, sys::kAudioObjectUnknown},
      {"not a string", bytesOf(uuid), 0, sys::kAudioObjectUnknown},
      {"null reference", bytesOf(none), 0, sys::kAudioObjectUnknown},
      {"qualifier of 4 bytes", {1, 2, 3, 4}, kBadSize, 0},
      {"no qualifier", {}, kBadSize, 0},
  };
  for (const TranslationCase &c : cases) {
    SCOPED_TRACE(c.name);
    const AudioPlugInHost::PropertyData data = host->property(kPlugIn, address("uidd"), 4, c.qualifier);
    EXPECT_EQ(data.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(data.bytes, bytesOf(c.device));
    } else {
      EXPECT_EQ(data.size, 0u) << "a refused qualifier reports no size";
    }
  }
  sys::cfRelease(microphone);
  sys::cfRelease(bridge);
  sys::cfRelease(other);
}

TEST_F(DriverProperties, thePlugInHasTheUIDTranslationThoughItsSizeNeedsAQualifier)
{
  std::uint32_t size = 1234;
  const sys::AudioObjectPropertyAddress where = address("uidd");
  EXPECT_EQ(host->entries().GetPropertyDataSize(host->driver(), kPlugIn, 0, &where, 0, nullptr, &size),
            kBadSize);
  EXPECT_EQ(size, 1234u);
  EXPECT_TRUE(host->hasProperty(kPlugIn, where));
  EXPECT_FALSE(host->hasProperty(kMicrophone, where));
  bool settable = true;
  EXPECT_EQ(host->isPropertySettable(kPlugIn, where, settable), 0);
  EXPECT_FALSE(settable);
}

struct SettableCase
{
  sys::AudioObjectID object;
  const char *selector;
  sys::OSStatus status;
  bool settable;
};

TEST_F(DriverProperties, onlyTheMicrophonesFlushAndMuteAreSettable)
{
  const std::vector<SettableCase> cases = {
      {2, "tvfl", 0, true},         {2, "tvmu", 0, true},           {2, "tvvr", 0, false},
      {3, "tvvr", 0, false},        {2, "lnam", 0, false},          {2, "nsrt", 0, false},
      {1, "dev#", 0, false},        {5, "sfmt", 0, false},          {3, "tvmu", kUnknown, false},
      {4, "tvfl", kUnknown, false}, {7, "tvmu", kBadObject, false},
  };
  for (const SettableCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.object) + " '" + c.selector + "'");
    bool settable = !c.settable;
    EXPECT_EQ(host->isPropertySettable(c.object, {code(c.selector), code("glob"), 0}, settable), c.status);
    if (c.status == 0) {
      EXPECT_EQ(settable, c.settable);
    }
  }
  const sys::AudioObjectPropertyAddress mute = address("tvmu");
  EXPECT_EQ(host->entries().IsPropertySettable(host->driver(), kMicrophone, 0, &mute, nullptr), kNope);
  sys::Boolean flag = 0;
  EXPECT_EQ(host->entries().IsPropertySettable(host->driver(), kMicrophone, 0, nullptr, &flag), kNope);
}

struct SetCase
{
  const char *name;
  sys::AudioObjectID object;
  const char *selector;
  std::vector<unsigned char> data;
  sys::OSStatus status;
  std::uint32_t mutedAfter;
};

TEST_F(DriverProperties, writingMuteSetsTheFlagAndBadWritesChangeNothing)
{
  const std::vector<SetCase> cases = {
      {"unmute", 2, "tvmu", bytesOf(std::uint32_t{0}), 0, 0},
      {"any non-zero value mutes", 2, "tvmu", bytesOf(std::uint32_t{7}), 0, 1},
      {"flush leaves the flag", 2, "tvfl", bytesOf(std::uint32_t{0}), 0, 1},
      {"two bytes", 2, "tvmu", {0, 0}, kBadSize, 1},
      {"eight bytes", 2, "tvmu", bytesOf(std::uint64_t{0}), kBadSize, 1},
      {"no data", 2, "tvmu", {}, kBadSize, 1},
      {"the version", 2, "tvvr", bytesOf(std::uint32_t{0}), kUnsupported, 1},
      {"a standard property", 2, "lnam", bytesOf(std::uint32_t{0}), kUnsupported, 1},
      {"mute on the bridge", 3, "tvmu", bytesOf(std::uint32_t{0}), kUnknown, 1},
      {"mute on the microphone's stream", 4, "tvmu", bytesOf(std::uint32_t{0}), kUnknown, 1},
  };
  for (const SetCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(writeU32(kMicrophone, "tvmu", 1), 0);
    EXPECT_EQ(host->setProperty(c.object, {code(c.selector), code("glob"), 0}, c.data), c.status);
    EXPECT_EQ(readU32(kMicrophone, "tvmu"), c.mutedAfter);
  }
  const std::uint32_t zero = 0;
  EXPECT_EQ(host->entries().SetPropertyData(host->driver(), kMicrophone, 0, nullptr, 0, nullptr, 4, &zero),
            kUnknown);
}

TEST_F(DriverProperties, isRunningFollowsStartsAndStopsWithoutGoingBelowZero)
{
  const std::vector<std::pair<const char *, std::uint32_t>> steps = {
      {"start", 1}, {"start", 2}, {"stop", 1}, {"stop", 0}, {"stop", 0}, {"start", 1}};
  for (const sys::AudioObjectID device : {kMicrophone, kBridge}) {
    for (const auto &[step, running] : steps) {
      EXPECT_EQ(std::string(step) == "start" ? host->startIO(device) : host->stopIO(device), 0);
      EXPECT_EQ(readU32(device, "goin"), running) << "device " << device << " after " << step;
    }
  }
  EXPECT_EQ(readU32(kMicrophone, "goin"), 1u) << "the devices count apart";
  for (const sys::AudioObjectID notDevice : {0u, 1u, 4u, 5u, 6u}) {
    EXPECT_EQ(host->startIO(notDevice), kBadObject);
    EXPECT_EQ(host->stopIO(notDevice), kBadObject);
  }
}

TEST_F(DriverProperties, devicesAreFixed)
{
  const sys::AudioServerPlugInDriverInterface &driver = host->entries();
  sys::AudioObjectID made = 0;
  EXPECT_EQ(driver.CreateDevice(host->driver(), nullptr, nullptr, &made), kUnsupported);
  EXPECT_EQ(driver.DestroyDevice(host->driver(), kMicrophone), kUnsupported);
  for (sys::AudioObjectID id = 0; id <= 6; ++id) {
    const sys::OSStatus expected = id == kMicrophone || id == kBridge ? 0 : kBadObject;
    const sys::AudioServerPlugInClientInfo client{7, 1234};
    EXPECT_EQ(driver.AddDeviceClient(host->driver(), id, &client), expected) << id;
    EXPECT_EQ(driver.RemoveDeviceClient(host->driver(), id, &client), expected) << id;
    EXPECT_EQ(driver.PerformDeviceConfigurationChange(host->driver(), id, 0, nullptr), expected) << id;
    EXPECT_EQ(driver.AbortDeviceConfigurationChange(host->driver(), id, 0, nullptr), expected) << id;
  }
}

// --- The entry and the interface ---

TEST_F(DriverProperties, theFactoryAnswersOnlyThePlugInType)
{
  const sys::CFPlugInFactoryFunction factory = host->factory();
  EXPECT_EQ(factory(nullptr, nullptr), nullptr);
  EXPECT_EQ(factory(nullptr, sys::cfUUIDGetConstantUUIDWithBytes(sys::kAudioServerPlugInDriverInterfaceUUID)),
            nullptr);
  EXPECT_EQ(factory(nullptr, sys::cfUUIDGetConstantUUIDWithBytes(sys::kIUnknownUUID)), nullptr);
  // Equal bytes make an equal UUID, whether constant or not.
  const sys::CFUUIDRef made = sys::cfUUIDCreateFromUUIDBytes(nullptr, sys::kAudioServerPlugInTypeUUID);
  EXPECT_EQ(factory(nullptr, made), static_cast<void *>(host->driver()));
  sys::cfRelease(made);
}

TEST_F(DriverProperties, queryInterfaceCountsAReferenceForEachInterfaceItHasAndReleaseStopsAtOne)
{
  const sys::AudioServerPlugInDriverInterface &driver = host->entries();
  void *self = host->driver();
  const std::size_t objects = cf::liveObjects();
  const auto count = [&] {
    driver.AddRef(self);
    return driver.Release(self);
  };
  const sys::ULONG before = count();
  for (const sys::CFUUIDBytes &uuid : {sys::kIUnknownUUID, sys::kAudioServerPlugInDriverInterfaceUUID}) {
    void *out = nullptr;
    EXPECT_EQ(driver.QueryInterface(self, uuid, &out), sys::S_OK);
    EXPECT_EQ(out, self);
  }
  EXPECT_EQ(count(), before + 2);

  void *out = self;
  EXPECT_EQ(driver.QueryInterface(self, sys::kAudioServerPlugInTypeUUID, &out), sys::E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(driver.QueryInterface(self, sys::kIUnknownUUID, nullptr), sys::E_POINTER);
  EXPECT_EQ(count(), before + 2);
  EXPECT_EQ(cf::liveObjects(), objects) << "every UUID made for a query is released";

  EXPECT_EQ(driver.AddRef(self), before + 3);
  for (int i = 0; i < 10; ++i) {
    driver.Release(self);
  }
  EXPECT_EQ(driver.Release(self), 1u);
  // The host's own reference is released at the end: the count stays at 1.
}

} // namespace
} // namespace driver_test
