#include "server/ConfigReadContext.h"

#include "computer/KeyMap.h"
#include "runtime/StringUtil.h"
#include "server/ConfigNumbers.h"
#include "server/ServerConfigReadException.h"

#include <cstdlib>

namespace brimlock::server {

namespace {

constexpr const char *kBlanks = " \t";

} // namespace

ConfigReadContext::ConfigReadContext(std::istream &stream, std::int32_t firstLine)
    : m_stream(stream), m_line(firstLine - 1)
{
}

bool ConfigReadContext::readLine(std::string &line)
{
  while (std::getline(m_stream, line)) {
    ++m_line;

    const auto first = line.find_first_not_of(kBlanks);
    line.erase(0, first == std::string::npos ? line.size() : first);
    const auto comment = line.find('#');
    if (comment != std::string::npos) {
      line.erase(comment);
    }
    const auto last = line.find_last_not_of(" \t\r");
    line.erase(last == std::string::npos ? 0 : last + 1);
    if (line.empty()) {
      continue;
    }

    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 33 || byte > 126) && byte != ' ' && byte != '\t') {
        fail("invalid character %{1}", brimlock::string::sprintf("%#2x", static_cast<unsigned int>(byte)));
      }
    }
    return true;
  }
  return false;
}

void ConfigReadContext::parseNameWithArgs(const std::string &kind, const std::string &line,
                                          const std::string &delimiters, std::string::size_type &pos,
                                          std::string &name, ArgList &args) const
{
  const std::string::size_type size = line.size();
  pos = pos < size ? line.find_first_not_of(kBlanks, pos) : std::string::npos;
  if (pos == std::string::npos) {
    fail("missing " + kind);
  }

  std::string stops = std::string(kBlanks) + "(";
  for (const char c : delimiters) {
    if (c != '\n') {
      stops += c;
    }
  }
  const std::string::size_type nameEnd = std::min(line.find_first_of(stops, pos), size);
  name = line.substr(pos, nameEnd - pos);
  args.clear();

  const bool needDelimiter = !delimiters.empty() && delimiters.find('\n') == std::string::npos;
  const std::string firstDelimiter = delimiters.substr(0, 1);

  pos = line.find_first_not_of(kBlanks, nameEnd);
  if (pos == std::string::npos) {
    if (needDelimiter) {
      fail("missing " + firstDelimiter);
    }
    pos = size;
    return;
  }
  if (line[pos] != '(') {
    return;
  }

  ++pos;
  for (;;) {
    const std::string::size_type stop = line.find_first_of(",)", pos);
    if (stop == std::string::npos) {
      fail("missing )");
    }
    args.push_back(trimBlanks(line.substr(pos, stop - pos)));
    pos = stop + 1;
    if (line[stop] == ')') {
      break;
    }
  }

  pos = pos < size ? line.find_first_not_of(kBlanks, pos) : std::string::npos;
  if (pos == std::string::npos) {
    if (needDelimiter) {
      fail("missing " + firstDelimiter);
    }
    pos = size;
    return;
  }
  if (needDelimiter && delimiters.find(line[pos]) == std::string::npos) {
    fail("expected " + firstDelimiter);
  }
}

Config::Interval ConfigReadContext::parseInterval(const ArgList &args) const
{
  if (args.empty()) {
    return Config::Interval(0.0f, 1.0f);
  }
  double start = 0.0;
  double end = 0.0;
  if (args.size() == 2 && parsePercent(args[0], start) && parsePercent(args[1], end) && start >= 0.0 &&
      start <= 100.0 && end >= 0.0 && end <= 100.0 && end > start) {
    const Config::Interval interval = percentToInterval(start, end);
    // Percentages closer than single precision tells apart make no stretch.
    if (interval.first < interval.second) {
      return interval;
    }
  }
  fail("invalid interval \"%{1}\"", concatArgs(args));
}

KeyInfo *ConfigReadContext::parseKeystroke(const std::string &text) const
{
  return parseKeystroke(text, Config::ComputerSet());
}

KeyInfo *ConfigReadContext::parseKeystroke(const std::string &text,
                                           const Config::ComputerSet &computers) const
{
  std::string rest = text;
  const KeyModifierMask mask = leadingModifiers(rest, "unable to parse key modifiers");
  KeyID key = 0;
  if (!brimlock::KeyMap::parseKey(rest, key)) {
    fail("unable to parse key");
  }
  if (key == 0 && mask == 0) {
    fail("missing key and/or modifiers in keystroke");
  }
  return KeyInfo::alloc(key, mask, 0, 0, computers);
}

ButtonInfo ConfigReadContext::parseMouse(const std::string &text) const
{
  std::string rest = text;
  const KeyModifierMask mask = leadingModifiers(rest, "unable to parse button modifiers");
  if (rest.empty()) {
    fail("invalid button");
  }
  char *end = nullptr;
  const long number = std::strtol(rest.c_str(), &end, 10);
  if (*end != '\0') {
    fail("unable to parse button");
  }
  const auto button = static_cast<ButtonID>(number);
  if (button == 0) {
    fail("invalid button");
  }
  ButtonInfo info{};
  info.m_button = button;
  info.m_mask = mask;
  return info;
}

KeyModifierMask ConfigReadContext::parseModifier(const std::string &text) const
{
  std::string rest = text;
  const KeyModifierMask mask = leadingModifiers(rest, "unable to parse modifiers");
  if (!rest.empty()) {
    fail("unable to parse modifiers");
  }
  if (mask == 0) {
    fail("no modifiers specified");
  }
  return mask;
}

KeyModifierMask ConfigReadContext::leadingModifiers(std::string &text, const char *failure) const
{
  KeyModifierMask mask = 0;
  if (!brimlock::KeyMap::parseModifiers(text, mask)) {
    fail(failure);
  }
  return mask;
}

std::string ConfigReadContext::trimBlanks(const std::string &text)
{
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) {
    return text;
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string ConfigReadContext::concatArgs(const ArgList &args)
{
  std::string text = "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != 0) {
      text += ',';
    }
    text += args[i];
  }
  return text + ")";
}

void ConfigReadContext::fail(const std::string &message) const
{
  throw ServerConfigReadException(m_line, message);
}

void ConfigReadContext::fail(const std::string &pattern, const std::string &argument) const
{
  throw ServerConfigReadException(m_line, pattern, argument);
}

} // namespace brimlock::server
