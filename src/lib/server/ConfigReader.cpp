#include "server/Config.h"

#include "runtime/BaseException.h"
#include "server/ConfigReadContext.h"
#include "server/InputFilterActions.h"
#include "server/InputFilterConditions.h"
#include "server/ServerConfigReadException.h"
#include "server/ServerOptions.h"
#include "settings/Settings.h"

#include <QtGlobal>

#include <istream>
#include <memory>

namespace brimlock::server {

namespace {

using ArgList = ConfigReadContext::ArgList;
using ToggleMode = brimlock::server::ToggleMode;

constexpr const char *kBlanks = " \t";

bool startsWith(const std::string &line, const char *prefix)
{
  return line.rfind(prefix, 0) == 0;
}

// A rule on a connection, "connect(name) = ...", as the writer writes it;
// other lines that begin with "connect" stay option lines that are skipped.
bool isConnectRule(const std::string &line)
{
  static const std::string word = "connect";
  if (!startsWith(line, word.c_str())) {
    return false;
  }
  const auto next = line.find_first_not_of(kBlanks, word.size());
  return next != std::string::npos && line[next] == '(';
}

bool isHotKeyLine(const std::string &line)
{
  return startsWith(line, "keystroke") || startsWith(line, "mousebutton") || isConnectRule(line);
}

bool parseDirection(const std::string &word, Direction &side)
{
  for (Direction candidate : kDirections) {
    if (word == Config::dirName(candidate)) {
      side = candidate;
      return true;
    }
  }
  return false;
}

bool parseToggleMode(const std::string &word, ToggleMode &mode)
{
  static const struct
  {
    const char *m_word;
    ToggleMode m_mode;
  } modes[] = {{"off", ToggleMode::Off}, {"on", ToggleMode::On}, {"toggle", ToggleMode::Toggle}};
  for (const auto &candidate : modes) {
    if (word == candidate.m_word) {
      mode = candidate.m_mode;
      return true;
    }
  }
  return false;
}

} // namespace

std::istream &operator>>(std::istream &stream, Config &config)
{
  ConfigReadContext context(stream, 1);
  config.read(context);
  return stream;
}

void Config::read(ConfigReadContext &context)
{
  Config layout(m_events);

  // The computers and their aliases come from the settings, before the text.
  for (const QString &computer : Settings::knownComputers()) {
    const std::string name = computer.toStdString();
    if (!name.empty() && !layout.addComputer(name)) {
      throw ServerConfigReadException(0, "duplicate computer name \"%{1}\"", name);
    }
  }

  while (!!context) {
    layout.readSection(context);
  }
  *this = layout;
}

void Config::readSection(ConfigReadContext &context)
{
  static const std::string prefix = "section:";

  std::string line;
  if (!context.readLine(line)) {
    return;
  }
  if (!startsWith(line, prefix.c_str())) {
    context.fail("found data outside section");
  }
  const auto start = line.find_first_not_of(kBlanks, prefix.size());
  if (start == std::string::npos) {
    context.fail("section name is missing");
  }
  const std::string name = line.substr(start);
  if (name.find_first_of(kBlanks) != std::string::npos) {
    context.fail("unexpected data after section name");
  }

  if (name == "links") {
    readSectionLinks(context);
  } else if (name == "options") {
    readSectionOptions(context);
  } else if (name == "screens") {
    readLegacySection(context,
                      "Your server config has a screen section. Screens have moved to the general config "
                      "this section will not be parsed.",
                      "unexpected end of screens section");
  } else if (name == "aliases") {
    readLegacySection(context,
                      "Your server config has an alias section. Alias have moved to the general config "
                      "this section will no be parsed.",
                      "unexpected end of aliases section");
  } else {
    context.fail("unknown section name \"%{1}\"", name);
  }
}

void Config::readSectionLinks(ConfigReadContext &context)
{
  std::string computer;
  std::string line;
  for (;;) {
    if (!context.readLine(line)) {
      context.fail("unexpected end of links section");
    }
    if (line == "end") {
      return;
    }

    if (line.back() == ':') {
      const std::string name = line.substr(0, line.size() - 1);
      if (!isComputer(name)) {
        context.fail("unknown computer name \"%{1}\"", name);
      }
      if (!isCanonicalName(name)) {
        context.fail("cannot use computer name alias here");
      }
      computer = name;
      continue;
    }
    if (computer.empty()) {
      context.fail("argument before first computer");
    }

    std::string::size_type pos = 0;
    std::string sideWord;
    ArgList sideArgs;
    context.parseNameWithArgs("link", line, "=", pos, sideWord, sideArgs);
    ++pos;
    std::string neighbor;
    ArgList neighborArgs;
    context.parseNameWithArgs("computer", line, "", pos, neighbor, neighborArgs);

    const Interval srcInterval = context.parseInterval(sideArgs);
    const Interval dstInterval = context.parseInterval(neighborArgs);

    Direction side = Direction::None;
    if (!parseDirection(sideWord, side)) {
      context.fail("unknown side \"%{1}\" in link", sideWord);
    }
    if (!isComputer(neighbor)) {
      context.fail("unknown computer name \"%{1}\"", neighbor);
    }
    if (!connect(computer, side, srcInterval.first, srcInterval.second, neighbor, dstInterval.first,
                 dstInterval.second)) {
      context.fail("overlapping range");
    }
  }
}

void Config::readLegacySection(ConfigReadContext &context, const char *warning, const char *endMessage)
{
  qWarning("%s", warning);
  std::string line;
  do {
    if (!context.readLine(line)) {
      context.fail(endMessage);
    }
  } while (line != "end");
}

void Config::readSectionOptions(ConfigReadContext &context)
{
  addGlobalOptions(*this);
  readListenAddress(context);

  std::string line;
  for (;;) {
    if (!context.readLine(line)) {
      context.fail("unexpected end of options section");
    }
    if (line == "end") {
      return;
    }
    if (isHotKeyLine(line)) {
      readHotKeyLine(context, line);
    }
  }
}

void Config::readListenAddress(ConfigReadContext &context)
{
  try {
    m_address = listenAddressFromSettings();
  } catch (const BaseException &e) {
    context.fail(std::string("invalid address argument ") + e.what());
  }
}

void Config::readHotKeyLine(ConfigReadContext &context, const std::string &line)
{
  std::string::size_type pos = 0;
  std::string conditionName;
  ArgList conditionArgs;
  context.parseNameWithArgs("name", line, "=", pos, conditionName, conditionArgs);
  ++pos;

  // The first list ends at "," or ";" or the end of the line; after ";" the
  // second list ends only at "," (a ";" is then part of a name).
  const std::string firstList = ",;\n";
  const std::string secondList = ",\n";
  std::string name;
  ArgList args;
  context.parseNameWithArgs("value", line, firstList, pos, name, args);

  InputFilter::Rule rule(parseCondition(context, conditionName, conditionArgs));
  if (!(name.empty() && line[pos] == ';')) {
    parseAction(context, name, args, rule, true);
  }

  while (pos < line.size()) {
    if (line[pos] == ';') {
      pos = line.find_first_not_of(kBlanks, pos + 1);
      if (pos == std::string::npos) {
        break;
      }
      context.parseNameWithArgs("value", line, secondList, pos, name, args);
      parseAction(context, name, args, rule, false);
      while (pos < line.size()) {
        ++pos;
        context.parseNameWithArgs("value", line, secondList, pos, name, args);
        parseAction(context, name, args, rule, false);
      }
      break;
    }
    ++pos;
    context.parseNameWithArgs("value", line, firstList, pos, name, args);
    parseAction(context, name, args, rule, true);
  }

  m_inputFilter.addFilterRule(rule);
}

InputFilter::Condition *Config::parseCondition(ConfigReadContext &context, const std::string &name,
                                               const ArgList &args)
{
  if (name == "keystroke") {
    if (args.size() != 1) {
      context.fail("syntax for condition: keystroke(modifiers+key)");
    }
    return new InputFilter::KeystrokeCondition(m_events,
                                               std::unique_ptr<KeyInfo>(context.parseKeystroke(args[0])));
  }
  if (name == "mousebutton") {
    if (args.size() != 1) {
      context.fail("syntax for condition: mousebutton(modifiers+button)");
    }
    const ButtonInfo button = context.parseMouse(args[0]);
    return new InputFilter::MouseButtonCondition(m_events, button.m_button, button.m_mask);
  }
  if (name == "connect") {
    if (args.size() != 1) {
      context.fail("syntax for condition: connect([name])");
    }
    std::string computer = args[0];
    if (!computer.empty()) {
      if (!isComputer(computer)) {
        context.fail("unknown computer name \"%{1}\"", computer);
      }
      computer = getCanonicalName(computer);
    }
    return new InputFilter::ComputerConnectedCondition(m_events, computer);
  }
  context.fail("unknown argument \"%{1}\"", name);
}

void Config::parseAction(ConfigReadContext &context, const std::string &name, const ArgList &args,
                         InputFilter::Rule &rule, bool activate)
{
  if (name == "keyDown" || name == "keyUp" || name == "keystroke") {
    if (args.empty() || args.size() > 2) {
      context.fail("syntax for action: keystroke(modifiers+key[,computers])");
    }
    ComputerSet computers;
    if (args.size() == 2) {
      parseComputers(context, args[1], computers);
    }
    std::unique_ptr<KeyInfo> info(context.parseKeystroke(args[0], computers));
    if (name == "keystroke") {
      rule.adoptAction(new InputFilter::KeystrokeAction(m_events, KeyInfo::alloc(*info), true), true);
      rule.adoptAction(new InputFilter::KeystrokeAction(m_events, info.release(), false), false);
    } else {
      rule.adoptAction(new InputFilter::KeystrokeAction(m_events, info.release(), name == "keyDown"),
                       activate);
    }
    return;
  }

  if (name == "mouseDown" || name == "mouseUp" || name == "mousebutton") {
    if (args.size() != 1) {
      context.fail("syntax for action: mousebutton(modifiers+button)");
    }
    const ButtonInfo button = context.parseMouse(args[0]);
    if (name == "mousebutton") {
      rule.adoptAction(new InputFilter::MouseButtonAction(m_events, button, true), true);
      rule.adoptAction(new InputFilter::MouseButtonAction(m_events, button, false), false);
    } else {
      rule.adoptAction(new InputFilter::MouseButtonAction(m_events, button, name == "mouseDown"), activate);
    }
    return;
  }

  if (name == "switchToScreen") {
    if (args.size() != 1) {
      context.fail("syntax for action: switchToScreen(name)");
    }
    std::string computer = args[0];
    if (!computer.empty()) {
      if (!isComputer(computer)) {
        context.fail("unknown computer name in switchToScreen");
      }
      computer = getCanonicalName(computer);
    }
    rule.adoptAction(new InputFilter::SwitchToComputerAction(m_events, computer), activate);
    return;
  }

  if (name == "switchInDirection") {
    if (args.size() != 1) {
      context.fail("syntax for action: switchInDirection(<left|right|up|down>)");
    }
    Direction side = Direction::None;
    if (!parseDirection(args[0], side)) {
      context.fail("unknown direction \"%{1}\"", args[0]);
    }
    rule.adoptAction(new InputFilter::SwitchInDirectionAction(m_events, side), activate);
    return;
  }

  if (name == "switchToNextScreen") {
    if (!args.empty()) {
      context.fail("syntax for action: switchToNextScreen");
    }
    rule.adoptAction(new InputFilter::SwitchToNextComputerAction(m_events), activate);
    return;
  }

  if (name == "lockCursorToScreen") {
    ToggleMode mode = ToggleMode::Toggle;
    if (args.size() > 1 || (args.size() == 1 && !parseToggleMode(args[0], mode))) {
      context.fail("syntax for action: lockCursorToScreen([{off|on|toggle}])");
    }
    if (mode != ToggleMode::Off) {
      m_hasLockToComputerAction = true;
    }
    rule.adoptAction(new InputFilter::LockCursorToComputerAction(m_events, mode), activate);
    return;
  }

  if (name == "restartServer") {
    if (args.size() > 1 || (args.size() == 1 && args[0] != "restart")) {
      context.fail("syntax for action: restartServer([{restart}])");
    }
    rule.adoptAction(new InputFilter::RestartServer(m_events), activate);
    return;
  }

  if (name == "keyboardBroadcast") {
    ToggleMode mode = ToggleMode::Toggle;
    if (args.size() > 2 || (!args.empty() && !parseToggleMode(args[0], mode))) {
      context.fail("syntax for action: keyboardBroadcast([{off|on|toggle}[,computers]])");
    }
    ComputerSet computers;
    if (args.size() == 2) {
      parseComputers(context, args[1], computers);
    }
    rule.adoptAction(new InputFilter::KeyboardBroadcastAction(m_events, mode, computers), activate);
    return;
  }

  context.fail("unknown action argument \"%{1}\"", name);
}

void Config::parseComputers(ConfigReadContext &context, const std::string &text, ComputerSet &computers) const
{
  computers.clear();
  std::string::size_type start = 0;
  while (start <= text.size()) {
    std::string::size_type stop = text.find(':', start);
    if (stop == std::string::npos) {
      stop = text.size();
    }
    const std::string entry = ConfigReadContext::trimBlanks(text.substr(start, stop - start));
    if (entry == "*") {
      computers.insert(entry);
    } else if (entry.find_first_not_of(kBlanks) != std::string::npos) {
      if (!isComputer(entry)) {
        context.fail("unknown computer name \"%{1}\"", entry);
      }
      computers.insert(getCanonicalName(entry));
    }
    start = stop + 1;
  }
}

} // namespace brimlock::server
