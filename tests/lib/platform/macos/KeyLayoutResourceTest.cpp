#include "platform/macos/OSXKeyLayoutResource.h"

#include "platform/macos/sys/InputSources.h"
#include "standin/SimulatorReset.h"

#include <gtest/gtest.h>

namespace {

using brimlock::standin::InputSourceDefinition;
using brimlock::standin::SimulatedComputer;
namespace sys = brimlock::macos::sys;

// Layout modifier tables.
constexpr std::uint32_t kShift = 0x02;
constexpr std::uint32_t kCapsLock = 0x04;
constexpr std::uint32_t kOption = 0x08;
constexpr std::uint32_t kControl = 0x10;

// Keeps the input source (and with it the layout data) alive while the resource is used.
class Layout
{
public:
  explicit Layout(const std::string &id)
  {
    const auto sources = sys::tisCreateInputSourceList({std::nullopt, id}, true);
    EXPECT_TRUE(sources && sources->size() == 1);
    if (sources && !sources->empty()) {
      m_source = sources->front();
    }
  }
  OSXKeyLayoutResource resource() const
  {
    return OSXKeyLayoutResource(sys::tisGetUnicodeKeyLayoutData(m_source), 40);
  }

private:
  sys::InputSourceRef m_source;
};

struct KeyCase
{
  const char *layout;
  std::uint32_t table;
  std::uint32_t virtualKey;
  KeyID expected;
};

void PrintTo(const KeyCase &c, std::ostream *out)
{
  *out << c.layout << " table " << c.table << " key " << c.virtualKey;
}

class LayoutKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(LayoutKeys, GiveTheKeyOfTheTable)
{
  const KeyCase &key = GetParam();
  const Layout layout(key.layout);
  EXPECT_EQ(layout.resource().getKey(key.table, key.virtualKey), key.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LayoutKeys,
    ::testing::Values(KeyCase{SimulatedComputer::kUS, 0, 0, 'a'},
                      KeyCase{SimulatedComputer::kUS, kShift, 0, 'A'},
                      KeyCase{SimulatedComputer::kUS, kCapsLock, 0, 'A'},
                      KeyCase{SimulatedComputer::kUS, kShift | kCapsLock, 0, 'A'},
                      KeyCase{SimulatedComputer::kUS, kCapsLock, 0x12, '1'},
                      KeyCase{SimulatedComputer::kUS, kOption, 0, 0xE5},
                      KeyCase{SimulatedComputer::kUS, kControl, 0, 0}, // a control character is no key
                      KeyCase{SimulatedComputer::kUS, 0, 36, 0xEF0D},  // Return
                      KeyCase{SimulatedComputer::kUS, 0, 0x7B, 0},     // Left types a control character
                      KeyCase{SimulatedComputer::kUS, kOption, 0x0E, 0x0301},        // dead acute
                      KeyCase{SimulatedComputer::kUS, kOption | kShift, 0x0E, 0xB4}, // spacing acute
                      KeyCase{SimulatedComputer::kUS, kOption, 0x20, 0x0308},        // dead diaeresis
                      KeyCase{SimulatedComputer::kFrench, 0, 0x21, 0x0302},          // bare dead circumflex
                      KeyCase{SimulatedComputer::kFrench, kShift, 0x21, 0x0308},
                      KeyCase{SimulatedComputer::kFrench, 0, 0x0C, 'a'},
                      KeyCase{SimulatedComputer::kGerman, 0, 0x10, 'z'},
                      KeyCase{SimulatedComputer::kGerman, 0, 0x0A, 0x0302},
                      KeyCase{SimulatedComputer::kGerman, kShift, 0x18, 0x0300},
                      KeyCase{SimulatedComputer::kRussian, 0, 0x00, 0x0444},
                      KeyCase{SimulatedComputer::kRussian, kShift, 0x00, 0x0424},
                      KeyCase{SimulatedComputer::kUS, 0, 128, 0}),
    [](const ::testing::TestParamInfo<KeyCase> &info) {
      std::string layout = info.param.layout;
      layout = layout.substr(layout.rfind('.') + 1);
      return layout + "_table" + std::to_string(info.param.table) + "_key" +
             std::to_string(info.param.virtualKey);
    });

TEST(KeyLayoutResourceTest, AKeyTypingTwoUnitsIsNoKey)
{
  auto &mac = SimulatedComputer::instance();
  mac.addInputSource(InputSourceDefinition{"test.ligatures", {"en"}, {{0x00, "ae", "AE", "", ""}}});
  const Layout layout("test.ligatures");
  EXPECT_EQ(layout.resource().getKey(0, 0), 0u);
  EXPECT_EQ(layout.resource().getKey(kShift, 0), 0u);
}

TEST(KeyLayoutResourceTest, ShapeAndModifierTables)
{
  const Layout layout(SimulatedComputer::kUS);
  const OSXKeyLayoutResource resource = layout.resource();
  EXPECT_TRUE(resource.isValid());
  EXPECT_EQ(resource.getNumModifierCombinations(), 32u);
  EXPECT_EQ(resource.getNumTables(), 32u);
  EXPECT_EQ(resource.getNumButtons(), 128u);
  EXPECT_EQ(resource.getTableForModifier(31), 31u);
  EXPECT_EQ(resource.getTableForModifier(40), 0u);
}

TEST(KeyLayoutResourceTest, WithoutLayoutDataNothingIsTyped)
{
  const OSXKeyLayoutResource resource(nullptr, 40);
  EXPECT_FALSE(resource.isValid());
  EXPECT_EQ(resource.getKey(0, 0), 0u);
  EXPECT_EQ(resource.getKey(kShift, 36), 0u);
}

TEST(KeyResourceConversionTest, UnitsBecomeKeys)
{
  const std::pair<char16_t, KeyID> cases[] = {
      {3, 0xEF8D}, {8, 0xEF08}, {9, 0xEF09}, {13, 0xEF0D},     {27, 0xEF1B},     {127, 0xEFFF},    {10, 0},
      {0, 0},      {0x1C, 0},   {' ', ' '},  {0x20AC, 0x20AC}, {0xD800, 0xD800}, {0xE000, 0xE000},
  };
  for (const auto &[unit, key] : cases) {
    EXPECT_EQ(IOSXKeyResource::unicharToKeyID(unit), key) << "unit " << static_cast<int>(unit);
  }
}

TEST(KeyResourceConversionTest, EightBitCharactersBecomeKeys)
{
  const std::pair<std::uint8_t, KeyID> cases[] = {
      {0, 0},       {1, 0xEF50},  {2, 0xEF8D},  {3, 0xEF8D},  {4, 0xEF57},  {5, 0xEF6A},  {6, 0},
      {8, 0xEF08},  {9, 0xEF09},  {10, 0},      {11, 0xEF55}, {12, 0xEF56}, {13, 0xEF0D}, {20, 0},
      {27, 0xEF1B}, {28, 0xEF51}, {29, 0xEF53}, {30, 0xEF52}, {31, 0xEF54}, {'a', 'a'},   {127, 0xEFFF},
  };
  for (const auto &[byte, key] : cases) {
    EXPECT_EQ(IOSXKeyResource::getKeyID(byte), key) << "byte " << static_cast<int>(byte);
  }
}

TEST(KeyResourceConversionTest, HighBytesAreDecodedInTheCharacterSetOfTheFirstLanguage)
{
  auto &mac = SimulatedComputer::instance();
  // "en" names no character set.
  EXPECT_EQ(IOSXKeyResource::getKeyID(0xE9), 0u);
  mac.addInputSource(InputSourceDefinition{"test.roman", {"macintosh", "en"}, {}});
  mac.selectInputSource("test.roman");
  EXPECT_EQ(IOSXKeyResource::getKeyID(0x8E), 0xE9u); // é in Mac OS Roman
  EXPECT_EQ(IOSXKeyResource::getKeyID(0xDE), 0xFB01u);
}

} // namespace
