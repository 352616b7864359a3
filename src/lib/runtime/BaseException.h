#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// Root of the core's exceptions. A class gives its text through getWhat(),
// usually by format() with numbered arguments ("%{1}", "%{2}"). what() returns
// the message given at construction when there is one, else the getWhat()
// text. That text is built on the first call and kept, so every pointer that
// what() returns stays valid for the life of the exception.
class BaseException : public std::runtime_error
{
public:
  BaseException();
  explicit BaseException(const QString &message);
  ~BaseException() override = default;

  const char *what() const noexcept override;

protected:
  virtual QString getWhat() const;

  // Formats fmt with brimlock::string::vformat and decodes the result as
  // UTF-8; the further arguments are C strings. name identifies the message
  // and does not appear in the text. Never throws: a formatting failure gives
  // an empty text.
  virtual QString format(const char *name, const char *fmt, ...) const;

  // what() for classes whose text always embeds the construction message (the
  // cause): builds the getWhat() text once, whatever the message. A nested
  // what() made while getWhat() runs answers with the cause itself.
  const char *whatBuiltOnce() const noexcept;

private:
  enum class State { NotBuilt, Building, Built };

  mutable State m_state = State::NotBuilt;
  mutable std::string m_what;
};
