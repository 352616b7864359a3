#pragma once

#include "computer/ButtonInfo.h"
#include "computer/KeyInfo.h"
#include "server/Config.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace brimlock::server {

// The reader's cursor over a server configuration text: the stream and the
// number of the last line read, and the parsers of the pieces of a line.
// Every parser reports a bad piece with ServerConfigReadException naming the
// current line.
class ConfigReadContext
{
public:
  using ArgList = std::vector<std::string>;

  // firstLine: the number the first line read will get.
  explicit ConfigReadContext(std::istream &stream, std::int32_t firstLine = 1);

  // The next line that is not empty once blanks, the comment ("#" to the end)
  // and a carriage return are removed; false at the end of the text or on a
  // stream error.
  bool readLine(std::string &line);
  std::int32_t getLineNumber() const { return m_line; }
  bool operator!() const { return !m_stream; }

  // Reads a name and an optional argument list "(a, b)" at pos. delimiters
  // lists the characters that may end the name; a '\n' in it means the end of
  // the line may too, and without it a delimiter is required. pos is left on
  // the character after the name and its arguments (and blanks).
  void parseNameWithArgs(const std::string &kind, const std::string &line, const std::string &delimiters,
                         std::string::size_type &pos, std::string &name, ArgList &args) const;
  Config::Interval parseInterval(const ArgList &args) const;
  // "Control+Alt+x": a new key record owned by the caller.
  KeyInfo *parseKeystroke(const std::string &text) const;
  KeyInfo *parseKeystroke(const std::string &text, const Config::ComputerSet &computers) const;
  // "Shift+1"
  ButtonInfo parseMouse(const std::string &text) const;
  // "Shift+Control": a list of modifier names and nothing else, at least one.
  KeyModifierMask parseModifier(const std::string &text) const;

  // "(a,b)"
  static std::string concatArgs(const ArgList &args);
  // The text without spaces and tabs at either end; a text of blanks only stays as it is.
  static std::string trimBlanks(const std::string &text);

  [[noreturn]] void fail(const std::string &message) const;
  [[noreturn]] void fail(const std::string &pattern, const std::string &argument) const;

private:
  // Takes the modifier names from the front of the text, which keeps the rest; fails with the
  // message when the names cannot be read.
  KeyModifierMask leadingModifiers(std::string &text, const char *failure) const;

  std::istream &m_stream;
  std::int32_t m_line;
};

} // namespace brimlock::server
