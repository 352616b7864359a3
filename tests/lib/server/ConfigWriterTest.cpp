// Writing a layout as server configuration text, and reading it back.
#include "server/Config.h"

#include "server/InputFilterActions.h"
#include "server/InputFilterConditions.h"
#include "server/ServerConfigReadException.h"

#include "ServerSettings.h"
#include "support/ManualEventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>

using brimlock::server::Config;
using brimlock::server::Direction;
using brimlock::server::ToggleMode;

namespace {

class ConfigWriter : public ServerSettings
{
protected:
  void SetUp() override
  {
    ServerSettings::SetUp();
    addComputer("desk", {"workstation"});
    addComputer("Laptop", {"notebook"});
    addComputer("tablet");
  }

  Config read(const std::string &text)
  {
    Config config(&m_events);
    std::istringstream stream(text);
    stream >> config;
    return config;
  }

  static std::string write(const Config &config)
  {
    std::ostringstream text;
    text << config;
    return text.str();
  }

  ManualEventQueue m_events;
};

TEST_F(ConfigWriter, WritesLinksIntervalsAndRules)
{
  const Config config = read("section: links\n"
                             "desk:\n"
                             "right(0,50) = notebook(25,75)\n"
                             "down = tablet\n"
                             "end\n"
                             "section: options\n"
                             "keystroke(Control+F1) = keyDown(a,*); keyUp(a,*)\n"
                             "end\n");
  EXPECT_EQ(write(config), "section: links\n"
                           "\tdesk:\n"
                           "\t\tright(0,50) = notebook(25,75)\n"
                           "\t\tdown = tablet\n"
                           "\tLaptop:\n"
                           "\ttablet:\n"
                           "end\n"
                           "section: options\n"
                           "\taddress = \n"
                           "\tkeystroke(Control+F1) = keyDown(a,*); keyUp(a,*)\n"
                           "end\n");
}

TEST_F(ConfigWriter, ALayoutWithoutOptionsSectionIsWrittenWithoutOne)
{
  const Config config = read("section: links\ndesk:\nup = tablet\nend\n");
  EXPECT_EQ(write(config), "section: links\n\tdesk:\n\t\tup = tablet\n\tLaptop:\n\ttablet:\nend\n");
  EXPECT_EQ(read(write(config)), config);
}

TEST_F(ConfigWriter, EveryConditionAndActionReadsBackToAnEqualLayout)
{
  const Config config =
      read("section: links\n"
           "desk:\n"
           "right(0,50) = notebook(25,75)\n"
           "right(50,100) = tablet\n"
           "left = LAPTOP\n"
           "laptop:\n"
           "up(10.5,20.25) = workstation(0,100)\n"
           "end\n"
           "section: options\n"
           "keystroke(Control+Alt+x) = keystroke(y,desk:notebook), keyDown(z,*), keyUp(\\u0023)\n"
           "keystroke(Shift+Control+\\u002c) = ; keyDown(Shift+\\u0029)\n"
           "keystroke(Super) = switchToScreen(tablet), switchToScreen(), switchInDirection(left), "
           "switchInDirection(right), switchInDirection(up), switchInDirection(down)\n"
           "keystroke(F2) = switchToNextScreen; lockCursorToScreen(off), lockCursorToScreen(on), "
           "lockCursorToScreen\n"
           "keystroke(F3) = restartServer, keyboardBroadcast, keyboardBroadcast(on,*), "
           "keyboardBroadcast(off,desk:tablet),"
           " keyboardBroadcast(toggle,)\n"
           "mousebutton(Shift+1) = mousebutton(Control+Alt+3), mouseDown(2); mouseUp(2)\n"
           "mousebutton(5) = ;\n"
           "connect() = switchToScreen()\n"
           "connect(tablet) = keyboardBroadcast(on,Laptop)\n"
           "end\n");
  ASSERT_EQ(config.getInputFilter().getNumRules(), 9u);

  const std::string text = write(config);
  Config back(&m_events);
  std::istringstream stream(text);
  ASSERT_NO_THROW(stream >> back) << text;
  EXPECT_EQ(back, config) << text;
  EXPECT_EQ(write(back), text);
}

TEST_F(ConfigWriter, ALinkMadeInCodeReadsBackWithTheSameFractions)
{
  Config config = read("");
  ASSERT_TRUE(config.connect("desk", Direction::Right, 0.0f, 1.0f / 3.0f, "tablet", 0.123456f, 0.987654f));
  ASSERT_TRUE(config.connect("desk", Direction::Right, 1.0f / 3.0f, 2.0f / 3.0f, "Laptop", 1e-7f, 1.0f));
  InputFilter::Rule rule(new InputFilter::ComputerConnectedCondition(&m_events, "Laptop"));
  rule.adoptAction(new InputFilter::KeyboardBroadcastAction(&m_events, ToggleMode::On, {"*"}), true);
  config.getInputFilter()->addFilterRule(rule);

  const Config back = read(write(config));
  EXPECT_EQ(back.getInputFilter(), std::as_const(config).getInputFilter()) << write(config);
  auto cell = config.begin();
  for (auto other = back.begin(); other != back.end(); ++other, ++cell) {
    ASSERT_NE(cell, config.end());
    EXPECT_EQ(other->first, cell->first);
    EXPECT_TRUE(other->second == cell->second) << write(config);
  }
  EXPECT_EQ(cell, config.end());
}

TEST(IntervalText, IsShortAndReadsBackExactly)
{
  EXPECT_EQ(Config::formatInterval({0.0f, 1.0f}), "");
  EXPECT_EQ(Config::formatInterval({0.0f, 0.5f}), "(0,50)");
  EXPECT_EQ(Config::formatInterval({0.25f, 0.75f}), "(25,75)");
  EXPECT_EQ(Config::formatInterval({0.105f, 0.2025f}), "(10.5,20.25)");

  std::mt19937 random(7);
  std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
  for (int i = 0; i < 2000; ++i) {
    float a = fraction(random);
    float b = fraction(random);
    if (a == b) {
      continue;
    }
    const Config::Interval interval(std::min(a, b), std::max(a, b));
    const std::string text = Config::formatInterval(interval);
    ASSERT_GE(text.size(), 5u);
    const auto comma = text.find(',');
    const float start = static_cast<float>(std::strtod(text.substr(1, comma - 1).c_str(), nullptr) / 100.0);
    const float end = static_cast<float>(std::strtod(text.substr(comma + 1).c_str(), nullptr) / 100.0);
    ASSERT_EQ(start, interval.first) << text;
    ASSERT_EQ(end, interval.second) << text;
  }
}

} // namespace
