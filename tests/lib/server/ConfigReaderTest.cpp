// Reading the server configuration text: the layout each text gives, and the
// exact error of each text the reader refuses.
#include "server/Config.h"

#include "server/ConfigReadContext.h"
#include "server/ServerConfigReadException.h"

#include "ServerSettings.h"
#include "support/ManualEventQueue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using brimlock::server::Config;
using brimlock::server::ConfigReadContext;
using brimlock::server::ServerConfigReadException;

namespace {

// The links and rules of a layout on one line each:
// "desk right 0.5-1 > laptop 0-1", "rule keystroke(a) = keyDown(a); keyUp(a)".
std::string describe(const Config &config)
{
  std::ostringstream text;
  for (auto cell = config.begin(); cell != config.end(); ++cell) {
    for (const auto &[src, dst] : cell->second.m_links) {
      text << cell->first << " " << Config::dirName(src.getSide()) << " " << src.getInterval().first << "-"
           << src.getInterval().second << " > " << dst.getName() << " " << dst.getInterval().first << "-"
           << dst.getInterval().second << "\n";
    }
  }
  const InputFilter &filter = config.getInputFilter();
  for (std::uint32_t i = 0; i < filter.getNumRules(); ++i) {
    text << "rule " << filter.getRule(i).format() << "\n";
  }
  return text.str();
}

class ConfigReader : public ServerSettings
{
protected:
  void SetUp() override
  {
    ServerSettings::SetUp();
    addComputer("desk", {"workstation"});
    addComputer("laptop", {"notebook"});
    addComputer("tablet");
  }

  // The error text, or "" when the text was read into m_config.
  std::string read(const std::string &text)
  {
    std::istringstream stream(text);
    try {
      stream >> m_config;
    } catch (const ServerConfigReadException &e) {
      return e.what();
    }
    return std::string();
  }

  ManualEventQueue m_events;
  Config m_config{&m_events};
};

struct Accepted
{
  const char *m_label;
  const char *m_text;
  const char *m_layout; // describe() of the result
};

TEST_F(ConfigReader, TextsGiveTheseLayouts)
{
  const Accepted cases[] = {
      {"empty", "", ""},
      {"comments and blank lines only", "# a comment\n\n   \t# another\n", ""},
      {"sections without blanks or with several", "section:links\nend\nsection: \t links\nend\n", ""},
      {"a link", "section: links\n\tdesk:\n\t\tright = laptop\nend\n", "desk right 0-1 > laptop 0-1\n"},
      {"carriage returns", "section: links\r\n\tdesk:\r\n\t\tright = laptop\r\nend\r\n",
       "desk right 0-1 > laptop 0-1\n"},
      {"no final line feed", "section: links\n\tdesk:\n\t\tright = laptop\nend",
       "desk right 0-1 > laptop 0-1\n"},
      {"a comment after a link", "section: links\ndesk:\nleft = tablet # the tablet\nend\n",
       "desk left 0-1 > tablet 0-1\n"},
      {"header in any case, neighbour as an alias", "section: links\nDESK:\nup = NoteBook\nend\n",
       "desk up 0-1 > NoteBook 0-1\n"},
      {"intervals with blanks, touching halves",
       "section: links\ndesk:\nright(0,50) = laptop\nright ( 50 , 100 ) = tablet( 25,75 )\nend\n",
       "desk right 0-0.5 > laptop 0-1\ndesk right 0.5-1 > tablet 0.25-0.75\n"},
      {"a repeated link replaces its neighbour",
       "section: links\ndesk:\nright(0,50) = laptop\nright(0,50) = tablet\nend\n",
       "desk right 0-0.5 > tablet 0-1\n"},
      {"a header opened twice and trailing text after the neighbour",
       "section: links\ndesk:\ndown = tablet\nlaptop:\nleft = desk and more\ndesk:\nup = laptop\nend\n",
       "desk up 0-1 > laptop 0-1\ndesk down 0-1 > tablet 0-1\nlaptop left 0-1 > desk 0-1\n"},
      {"legacy sections are skipped",
       "section: screens\n\tdesk:\n\t\tanything = 1\nend\nsection: aliases\n\tdesk:\n\t\tother\nend\n", ""},
      {"option lines are skipped",
       "section: options\n\theartbeat = 1000\n\tswitchDelay = 250\n\taddress = 1.2.3.4\n"
       "\tprotocol = quillet\n\tconnectTimeout = 3\n\tconnect = desk\nend\n",
       ""},
      {"a keystroke action presses and releases",
       "section: options\n\tkeystroke(Control+Alt+x) = keystroke(y,desk:notebook)\nend\n",
       "rule keystroke(Control+Alt+x) = keyDown(y,:desk:laptop:); keyUp(y,:desk:laptop:)\n"},
      {"keyDown before ; and keyUp after it",
       "section: options\n\tkeystroke(F1) = keyDown(a,*) ; keyUp(a,*)\nend\n",
       "rule keystroke(F1) = keyDown(a,*); keyUp(a,*)\n"},
      {"several actions in both lists",
       "section: options\nkeystroke(Super+q) = switchToScreen(Workstation), switchInDirection(left),"
       "switchToNextScreen;lockCursorToScreen(off) , keyboardBroadcast(on,tablet:DESK)\nend\n",
       "rule keystroke(Super+q) = switchToScreen(desk), switchInDirection(left), switchToNextScreen; "
       "lockCursorToScreen(off), keyboardBroadcast(on,desk:tablet)\n"},
      {"empty lists", "section: options\nkeystroke(a) = ;\nmousebutton(2) = ; restartServer\nend\n",
       "rule keystroke(a) = ;\nrule mousebutton(2) = ; restartServer(restart)\n"},
      {"a ; at the end of the line", "section: options\nmousebutton(Shift+1) = mouseDown(3);\nend\n",
       "rule mousebutton(Shift+1) = mouseDown(3)\n"},
      {"mouse actions and defaults",
       "section: options\nmousebutton(Control+4) = mousebutton(Alt+1), lockCursorToScreen, "
       "restartServer(restart),"
       " keyboardBroadcast, switchToScreen()\nend\n",
       "rule mousebutton(Control+4) = mouseDown(Alt+1), lockCursorToScreen(toggle), restartServer(restart), "
       "keyboardBroadcast(toggle), switchToScreen(); mouseUp(Alt+1)\n"},
      {"connection rules",
       "section: options\nconnect() = switchToScreen()\nconnect(Notebook) = keyboardBroadcast(off,*)\nend\n",
       "rule connect() = switchToScreen()\nrule connect(laptop) = keyboardBroadcast(off,*)\n"},
      {"keys written as code points",
       "section: options\nkeystroke(Control+\\u002c) = keyDown(\\u0023)\nend\n",
       "rule keystroke(Control+\\u002c) = keyDown(\\u0023)\n"},
  };
  for (const Accepted &c : cases) {
    SCOPED_TRACE(c.m_label);
    Config config(&m_events);
    std::istringstream stream(c.m_text);
    try {
      stream >> config;
    } catch (const ServerConfigReadException &e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(describe(config), c.m_layout);
  }
}

TEST_F(ConfigReader, LockRulesSetTheFlagUnlessTheyTurnTheLockOff)
{
  ASSERT_EQ(read("section: options\nkeystroke(a) = lockCursorToScreen(off)\nend\n"), "");
  EXPECT_FALSE(m_config.hasLockToComputerAction());
  ASSERT_EQ(read("section: options\nkeystroke(a) = lockCursorToScreen\nend\n"), "");
  EXPECT_TRUE(m_config.hasLockToComputerAction());
  ASSERT_EQ(read("section: options\nkeystroke(a) = ; lockCursorToScreen(on)\nend\n"), "");
  EXPECT_TRUE(m_config.hasLockToComputerAction());
}

struct Refused
{
  const char *m_text;
  const char *m_error;
};

constexpr const char *kLinks = "section: links\n\tdesk:\n";
constexpr const char *kOptions = "section: options\n";

TEST_F(ConfigReader, TextsAreRefusedWithThisError)
{
  const std::string links = kLinks;
  const std::string options = kOptions;
  const std::pair<std::string, std::string> cases[] = {
      // lines and sections
      {"section: links\n\tde\x01sk:\n", "line 2: invalid character 0x1"},
      {"\n\n# x\nsection: links \xc3\xa9\n", "line 4: invalid character 0xc3"},
      {std::string("section: links\n\t\x7f\n"), "line 2: invalid character 0x7f"},
      {std::string("section: links\n\t\0\n", 18), "line 2: invalid character  0"},
      {"links\n", "line 1: found data outside section"},
      {"Section: links\n", "line 1: found data outside section"},
      {"\n# first\nsection: \t\n", "line 3: section name is missing"},
      {"section: links extra\n", "line 1: unexpected data after section name"},
      {"section: Links\n", "line 1: unknown section name \"Links\""},
      {"section: links\nend\nsection: options\nend\nend\n", "line 5: found data outside section"},
      {"section: links\n\tdesk:\n\n", "line 3: unexpected end of links section"},
      {"section: options\n", "line 1: unexpected end of options section"},
      {"section: screens\n\tdesk:\n", "line 2: unexpected end of screens section"},
      {"section: aliases\n", "line 1: unexpected end of aliases section"},
      // links
      {"section: links\n\tnobody:\n", "line 2: unknown computer name \"nobody\""},
      {"section: links\n\tWorkstation:\n", "line 2: cannot use computer name alias here"},
      {"section: links\n\tright = laptop\n", "line 2: argument before first computer"},
      {links + "\t\tsideways = laptop\n", "line 3: unknown side \"sideways\" in link"},
      {links + "\t\tRight = laptop\n", "line 3: unknown side \"Right\" in link"},
      {links + "\t\tright = nobody\n", "line 3: unknown computer name \"nobody\""},
      {links + "\t\tright = lap\ttop\n", "line 3: unknown computer name \"lap\""},
      {links + "right(0,50) = laptop\nright(50,100) = tablet\nright(25,75) = laptop\n",
       "line 5: overlapping range"},
      {links + "right(50,50) = laptop\n", "line 3: invalid interval \"(50,50)\""},
      {links + "right(-1,50) = laptop\n", "line 3: invalid interval \"(-1,50)\""},
      {links + "right(0,101) = laptop\n", "line 3: invalid interval \"(0,101)\""},
      {links + "right(0,50,100) = laptop\n", "line 3: invalid interval \"(0,50,100)\""},
      {links + "right(0) = laptop\n", "line 3: invalid interval \"(0)\""},
      {links + "right( ,50) = laptop\n", "line 3: invalid interval \"( ,50)\""},
      {links + "right = laptop(a,b)\n", "line 3: invalid interval \"(a,b)\""},
      {links + "right(0,50x) = laptop\n", "line 3: invalid interval \"(0,50x)\""},
      {links + "right\n", "line 3: missing ="},
      {links + "right(0,50)\n", "line 3: missing ="},
      {links + "right(0,50 = laptop\n", "line 3: missing )"},
      {links + "right(0,50) x = laptop\n", "line 3: expected ="},
      {links + "right =\n", "line 3: missing computer"},
      // rules
      {options + "keystroke(a) =\n", "line 2: missing value"},
      {options + "keystroke(a)\n", "line 2: missing ="},
      {options + "keystroke(a) x = keyDown(a)\n", "line 2: expected ="},
      {options + "keystroke(a) = keyDown(a\n", "line 2: missing )"},
      {options + "keystroke = switchToNextScreen\n",
       "line 2: syntax for condition: keystroke(modifiers+key)"},
      {options + "keystroke(a,b) = switchToNextScreen\n",
       "line 2: syntax for condition: keystroke(modifiers+key)"},
      {options + "mousebutton(1,2) = switchToNextScreen\n",
       "line 2: syntax for condition: mousebutton(modifiers+button)"},
      {options + "keystrokes(a) = switchToNextScreen\n", "line 2: unknown argument \"keystrokes\""},
      {options + "connect(desk,laptop) = switchToNextScreen\n",
       "line 2: syntax for condition: connect([name])"},
      {options + "connect(nobody) = switchToNextScreen\n", "line 2: unknown computer name \"nobody\""},
      {options + "keystroke(a) = keyDown\n",
       "line 2: syntax for action: keystroke(modifiers+key[,computers])"},
      {options + "keystroke(a) = keyUp(a,desk,x)\n",
       "line 2: syntax for action: keystroke(modifiers+key[,computers])"},
      {options + "keystroke(a) = keystroke(a,desk:nobody)\n", "line 2: unknown computer name \"nobody\""},
      {options + "keystroke(a) = mouseDown\n", "line 2: syntax for action: mousebutton(modifiers+button)"},
      {options + "keystroke(a) = switchToScreen\n", "line 2: syntax for action: switchToScreen(name)"},
      {options + "keystroke(a) = switchToScreen(nobody)\n",
       "line 2: unknown computer name in switchToScreen"},
      {options + "keystroke(a) = switchToScreen( )\n", "line 2: unknown computer name in switchToScreen"},
      {options + "keystroke(a) = switchInDirection\n",
       "line 2: syntax for action: switchInDirection(<left|right|up|down>)"},
      {options + "keystroke(a) = switchInDirection(sideways)\n", "line 2: unknown direction \"sideways\""},
      {options + "keystroke(a) = switchToNextScreen()\n", "line 2: syntax for action: switchToNextScreen"},
      {options + "keystroke(a) = lockCursorToScreen(maybe)\n",
       "line 2: syntax for action: lockCursorToScreen([{off|on|toggle}])"},
      {options + "keystroke(a) = restartServer(now)\n",
       "line 2: syntax for action: restartServer([{restart}])"},
      {options + "keystroke(a) = keyboardBroadcast(loud)\n",
       "line 2: syntax for action: keyboardBroadcast([{off|on|toggle}[,computers]])"},
      {options + "keystroke(a) = keyboardBroadcast(on,desk,laptop)\n",
       "line 2: syntax for action: keyboardBroadcast([{off|on|toggle}[,computers]])"},
      {options + "keystroke(a) = frobnicate\n", "line 2: unknown action argument \"frobnicate\""},
      {options + "keystroke(a) = , keyDown(a)\n", "line 2: unknown action argument \"\""},
      {options + "keystroke(a) = keyDown(b); keyUp(b), \n", "line 2: missing value"},
      // key and button texts
      {options + "keystroke(Shift+Shift+a) = keyDown(a)\n", "line 2: unable to parse key modifiers"},
      {options + "keystroke(Shift x) = keyDown(a)\n", "line 2: unable to parse key modifiers"},
      {options + "keystroke(Shift+nokey) = keyDown(a)\n", "line 2: unable to parse key"},
      {options + "keystroke(a) = keyDown()\n", "line 2: missing key and/or modifiers in keystroke"},
      {options + "mousebutton(Shift+Shift+1) = keyDown(a)\n", "line 2: unable to parse button modifiers"},
      {options + "mousebutton(1x) = keyDown(a)\n", "line 2: unable to parse button"},
      {options + "mousebutton(Shift+) = keyDown(a)\n", "line 2: invalid button"},
      {options + "mousebutton(256) = keyDown(a)\n", "line 2: invalid button"},
      {options + "mousebutton() = keyDown(a)\n", "line 2: invalid button"},
  };
  for (const auto &[text, error] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), "read error: " + error);
  }
}

// A bare list of modifier names: its mask, or the error that names why it is not one.
TEST(ConfigReadContextModifiers, AModifierListGivesItsMaskOrTheError)
{
  struct Case
  {
    const char *text;
    KeyModifierMask mask;
    const char *error;
  } cases[] = {
      {"Shift", KeyModifierShift, nullptr},
      {" control + ALT ", KeyModifierControl | KeyModifierAlt, nullptr},
      {"", 0, "read error: line 1: no modifiers specified"},
      {"  ", 0, "read error: line 1: no modifiers specified"},
      {"Shift+a", 0, "read error: line 1: unable to parse modifiers"},
      {"Shift+Shift", 0, "read error: line 1: unable to parse modifiers"},
      {"Shift-Alt", 0, "read error: line 1: unable to parse modifiers"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream text("section: options\n");
    ConfigReadContext context(text);
    std::string line;
    ASSERT_TRUE(context.readLine(line));
    if (c.error == nullptr) {
      EXPECT_EQ(context.parseModifier(c.text), c.mask);
      continue;
    }
    try {
      context.parseModifier(c.text);
      ADD_FAILURE() << "no error";
    } catch (const ServerConfigReadException &e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST_F(ConfigReader, ARefusedTextLeavesTheLayoutAsItWas)
{
  ASSERT_EQ(
      read("section: links\ndesk:\nright = laptop\nend\nsection: options\nkeystroke(a) = keyDown(b)\nend\n"),
      "");
  const Config before(m_config);
  const std::string described = describe(m_config);

  EXPECT_NE(read("section: links\ndesk:\nleft = tablet\nend\nsection: options\nkeystroke(b) = keyDown(c)\n"
                 "keystroke(c) = nothing\nend\n"),
            "");
  EXPECT_EQ(m_config, before);
  EXPECT_EQ(describe(m_config), described);
}

// Qt warnings of the reader, caught while a test runs.
std::vector<std::string> g_warnings;

void keepWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
  if (type == QtWarningMsg) {
    g_warnings.push_back(message.toStdString());
  }
}

TEST_F(ConfigReader, LegacySectionsAreSkippedWithAWarning)
{
  g_warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
  const std::string error = read("section: screens\n\tdesk:\nend\nsection: aliases\nend\n");
  qInstallMessageHandler(previous);

  EXPECT_EQ(error, "");
  EXPECT_EQ(g_warnings, (std::vector<std::string>{
                            "Your server config has a screen section. Screens have moved to the general "
                            "config this section will not be parsed.",
                            "Your server config has an alias section. Alias have moved to the general "
                            "config this section will no be parsed."}));
}

class ConfigReaderSettings : public ServerSettings
{
protected:
  std::string read(const std::string &text)
  {
    ManualEventQueue events;
    Config config(&events);
    std::istringstream stream(text);
    try {
      stream >> config;
    } catch (const ServerConfigReadException &e) {
      return e.what();
    }
    return std::string();
  }
};

TEST_F(ConfigReaderSettings, AComputerOfTheSettingsNamedLikeAnotherIsRefusedOnLineZero)
{
  addComputer("desk", {"workstation"});
  addComputer("workstation");
  EXPECT_EQ(read(""), "read error: line 0: duplicate computer name \"workstation\"");
}

TEST_F(ConfigReaderSettings, AComputerOfTheSettingsDifferingOnlyInCaseIsRefused)
{
  addComputer("Desk");
  addComputer("desk");
  EXPECT_EQ(read(""), "read error: line 0: duplicate computer name \"desk\"");
}

TEST_F(ConfigReaderSettings, AnUnusableListenAddressIsAnErrorOfTheSectionHeader)
{
  Settings::setValue(Settings::Core::Port, 70000);
  EXPECT_EQ(read("section: links\nend\n\nsection: options\nend\n"),
            "read error: line 4: invalid address argument invalid port");
}

} // namespace
