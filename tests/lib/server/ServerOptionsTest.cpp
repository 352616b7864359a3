// The option codes that the layout takes from the settings.
#include "server/ServerOptions.h"

#include "protocol/OptionTypes.h"
#include "server/Config.h"
#include "server/ConfigReadContext.h"

#include "ServerSettings.h"
#include "support/ManualEventQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

using namespace brimlock::server;

namespace {

// Options by their four letters, so that a failure shows the codes.
std::map<std::string, OptionValue> byLetters(const ComputerOptions &options)
{
  std::map<std::string, OptionValue> result;
  for (const auto &[code, value] : options) {
    std::string letters;
    for (int shift = 24; shift >= 0; shift -= 8) {
      letters += static_cast<char>((code >> shift) & 0xff);
    }
    result[letters] = value;
  }
  return result;
}

class ServerOptions : public ServerSettings
{
protected:
  // The layout of the settings and an empty options section.
  Config readWithOptionsSection()
  {
    Config config(&m_events);
    std::istringstream text("section: options\nend\n");
    text >> config;
    return config;
  }

  ManualEventQueue m_events;
};

TEST(OptionCodes, PackFourLettersBigEndian)
{
  EXPECT_EQ(optionCode("HART"), 0x48415254u);
  EXPECT_EQ(kOptionWin32KeepForeground, 0x5F4B4657u);
  EXPECT_EQ(kOptionModifierMapForSuper, 0x4D4D4652u);
}

TEST_F(ServerOptions, DefaultsGiveTheseExactMaps)
{
  addComputer("desk");
  const Config config = readWithOptionsSection();

  const std::map<std::string, OptionValue> computer = {
      {"HDCL", 0}, {"HDNL", 0}, {"HDSL", 0}, {"MMFA", 3}, {"MMFC", 2}, {"MMFG", 6}, {"MMFM", 4},
      {"MMFR", 5}, {"MMFS", 1}, {"SFOC", 0}, {"SSCM", 0}, {"SSCS", 0}, {"XTXU", 0},
  };
  ASSERT_NE(config.getOptions("desk"), nullptr);
  EXPECT_EQ(byLetters(*config.getOptions("desk")), computer);

  const std::map<std::string, OptionValue> global = {
      {"CLPS", 1}, {"CLSZ", 3072}, {"DLTS", 0}, {"LTSS", 0}, {"MDLT", 0}, {"_KFW", 1},
  };
  EXPECT_EQ(byLetters(*config.getOptions("")), global);

  // Ascending code order is the order in which a client receives them.
  std::vector<OptionCode> order;
  for (const auto &option : *config.getOptions("desk")) {
    order.push_back(option.first);
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.front(), kOptionHalfDuplexCapsLock);
}

TEST_F(ServerOptions, ATextWithoutOptionsSectionHasNoGlobalOptionsAndNoAddress)
{
  addComputer("desk");
  Config config(&m_events);
  std::istringstream text("section: links\nend\n");
  text >> config;
  EXPECT_TRUE(config.getOptions("")->empty());
  EXPECT_FALSE(config.getBrimlockAddress().isValid());
  EXPECT_EQ(config.getOptions("desk")->size(), 13u);
}

TEST_F(ServerOptions, PerComputerSettingsBecomeTheirCodes)
{
  addComputer("desk");
  addComputer("laptop");
  setComputerValue(Settings::Computer::HalfDuplexCapsLock, "desk", true);
  setComputerValue(Settings::Computer::SwitchCornerBottomLeft, "desk", true);
  setComputerValue(Settings::Computer::SwitchCornerTopRight, "desk", true);
  setComputerValue(Settings::Computer::SwitchCornerSize, "desk", 12);
  setComputerValue(Settings::Computer::ModifierCtrl, "desk", "Super");
  setComputerValue(Settings::Computer::ModifierAlt, "desk", "");
  setComputerValue(Settings::Computer::ModifierMeta, "desk", "nonsense");
  setComputerValue(Settings::Computer::SwitchCornerSize, "laptop", "wide");

  const Config config = readWithOptionsSection();
  const auto desk = byLetters(*config.getOptions("desk"));
  EXPECT_EQ(desk.at("HDCL"), 1);
  EXPECT_EQ(desk.at("HDNL"), 0);
  EXPECT_EQ(desk.at("SSCM"), 6) << "top right 2 and bottom left 4";
  EXPECT_EQ(desk.at("SSCS"), 12);
  EXPECT_EQ(desk.at("MMFC"), 5);
  EXPECT_EQ(desk.at("MMFA"), 3) << "an empty setting stands for the key itself";
  EXPECT_EQ(desk.at("MMFM"), -1);
  EXPECT_EQ(byLetters(*config.getOptions("laptop")).at("SSCS"), 0) << "no number reads as 0";
}

TEST_F(ServerOptions, GlobalSettingsBecomeTheirCodes)
{
  Settings::setValue(Settings::Server::EnableSwitchDelay, true);
  Settings::setValue(Settings::Server::SwitchDelay, 400);
  Settings::setValue(Settings::Server::SwitchDoubleTap, 300); // not enabled: left out
  Settings::setValue(Settings::Server::EnableHeartbeat, true);
  Settings::setValue(Settings::Server::ClipboardSize, 0);
  Settings::setValue(Settings::Server::DisableLockToComputer, true);
  Settings::setValue(Settings::Server::EnableClipboard, false);

  const auto global = byLetters(*readWithOptionsSection().getOptions(""));
  EXPECT_EQ(global.at("SSWT"), 400);
  EXPECT_EQ(global.count("SSTT"), 0u);
  EXPECT_EQ(global.at("HART"), 5000);
  EXPECT_EQ(global.at("CLSZ"), 0);
  EXPECT_EQ(global.at("DLTS"), 1);
  EXPECT_EQ(global.at("CLPS"), 0);
}

TEST_F(ServerOptions, TheListenAddressComesFromTheSettings)
{
  Settings::setValue(Settings::Core::Port, 24999);
  const Config any = readWithOptionsSection();
  ASSERT_TRUE(any.getBrimlockAddress().isValid());
  EXPECT_EQ(any.getBrimlockAddress().getPort(), 24999);
  EXPECT_EQ(any.getBrimlockAddress().getHostname(), "");

  Settings::setValue(Settings::Core::Interface, "127.0.0.1");
  const Config loopback = readWithOptionsSection();
  EXPECT_EQ(loopback.getBrimlockAddress().getHostname(), "127.0.0.1");
  EXPECT_EQ(loopback.getBrimlockAddress().getPort(), 24999);
}

TEST(ModifierNames, NameTheirNumbers)
{
  const struct
  {
    const char *m_text;
    std::int32_t m_id;
  } cases[] = {
      {"shift", 1}, {"Ctrl", 2},  {"CTRL", 2}, {"ctrl", 2}, {"alt", 3},      {"Meta", 4},
      {"super", 5}, {"AltGr", 6}, {"none", 0}, {"None", 0}, {"control", -1}, {"", -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(modifierIDValueFromString(QString::fromLatin1(c.m_text)), c.m_id) << c.m_text;
  }
}

} // namespace
