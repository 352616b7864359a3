#include "core/CoreArgParser.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QStringList commandLine(std::initializer_list<const char *> words)
{
  QStringList arguments{QStringLiteral("/usr/bin/tolvane-core")};
  for (const char *word : words) {
    arguments << QString::fromUtf8(word);
  }
  return arguments;
}

TEST(CoreArgParserTest, ModeWordDecidesTheMode)
{
  using Outcome = CoreArgParser::Outcome;
  struct Case
  {
    std::initializer_list<const char *> words;
    Outcome outcome;
    bool server;
    bool client;
  } cases[] = {
      {{"server"}, Outcome::Run, true, false},    {{"client"}, Outcome::Run, false, true},
      {{"SERVER"}, Outcome::Run, true, false},    {{"Client", "extra"}, Outcome::Run, false, true},
      {{}, Outcome::MissingMode, false, false},   {{"bogus"}, Outcome::UnknownMode, false, false},
      {{""}, Outcome::UnknownMode, false, false}, {{"bogus", "server"}, Outcome::UnknownMode, false, false},
  };
  for (const Case &c : cases) {
    CoreArgParser parser(commandLine(c.words));
    SCOPED_TRACE(parser.modeArgument().toStdString());
    EXPECT_EQ(parser.parse(), c.outcome);
    EXPECT_EQ(parser.serverMode(), c.server);
    EXPECT_EQ(parser.clientMode(), c.client);
  }
}

TEST(CoreArgParserTest, OptionsAreReadInEveryForm)
{
  struct Case
  {
    std::initializer_list<const char *> words;
    bool help;
    bool version;
    bool singleInstance;
  } cases[] = {
      {{"-h"}, true, false, true},
      {{"--help"}, true, false, true},
      {{"-help"}, true, false, true},
      {{"-v", "server"}, false, true, true},
      {{"server", "--version"}, false, true, true},
      {{"-version"}, false, true, true},
      {{"--help", "--version"}, true, true, true},
      {{"server", "--new-instance"}, false, false, false},
      {{"-new-instance", "client"}, false, false, false},
  };
  for (const Case &c : cases) {
    CoreArgParser parser(commandLine(c.words));
    SCOPED_TRACE(commandLine(c.words).join(' ').toStdString());
    EXPECT_EQ(parser.errorText(), "");
    EXPECT_EQ(parser.help(), c.help);
    EXPECT_EQ(parser.version(), c.version);
    EXPECT_EQ(parser.singleInstanceOnly(), c.singleInstance);
  }
}

TEST(CoreArgParserTest, SettingsFileTakesTheWholeValue)
{
  for (const auto &words : {commandLine({"-s", "/tmp/a=b.conf", "server"}),
                            commandLine({"server", "--settings", "/tmp/a=b.conf"}),
                            commandLine({"-settings=/tmp/a=b.conf", "server"})}) {
    CoreArgParser parser(words);
    EXPECT_EQ(parser.errorText(), "");
    EXPECT_EQ(parser.settingsFile(), "/tmp/a=b.conf");
  }
}

TEST(CoreArgParserTest, AnUnreadableSettingsFileIsReportedBeforeAnythingRuns)
{
  CoreArgParser missing(commandLine({"server", "-s", "/nonexistent/tolvane.conf"}));
  EXPECT_EQ(missing.parse(), CoreArgParser::Outcome::UnreadableSettingsFile);
  CoreArgParser folder(commandLine({"server", "-s", "/"}));
  EXPECT_EQ(folder.parse(), CoreArgParser::Outcome::UnreadableSettingsFile);
}

TEST(CoreArgParserTest, UnknownOptionsAndMissingValuesAreErrors)
{
  for (const auto &words : {commandLine({"--bogus", "server"}), commandLine({"server", "-s"})}) {
    CoreArgParser parser(words);
    EXPECT_NE(parser.errorText(), "") << words.join(' ').toStdString();
  }
}

TEST(CoreArgParserTest, HelpTextPutsTheModeBeforeTheOptions)
{
  const QString help = CoreArgParser(commandLine({})).helpText();
  EXPECT_TRUE(help.startsWith(CoreArgParser::s_headerText)) << help.toStdString();
  EXPECT_TRUE(help.contains("tolvane-core coremode [options]")) << help.toStdString();
  EXPECT_FALSE(help.contains("<executable_name>"));
  EXPECT_TRUE(help.contains("Keyboard and mouse sharing utility"));
  const qsizetype helpAt = help.indexOf("--help");
  const qsizetype versionAt = help.indexOf("--version");
  const qsizetype newInstanceAt = help.indexOf("--new-instance");
  const qsizetype settingsAt = help.indexOf("--settings <configFile>");
  EXPECT_TRUE(helpAt >= 0 && helpAt < versionAt && versionAt < newInstanceAt && newInstanceAt < settingsAt);
}

} // namespace
