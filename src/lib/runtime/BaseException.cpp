#include "runtime/BaseException.h"

#include "runtime/StringUtil.h"

#include <cstdarg>

BaseException::BaseException() : std::runtime_error("") {}

BaseException::BaseException(const QString &message) : std::runtime_error(message.toStdString()) {}

const char *BaseException::what() const noexcept
{
  const char *message = std::runtime_error::what();
  if (message[0] != '\0') {
    return message;
  }
  return whatBuiltOnce();
}

const char *BaseException::whatBuiltOnce() const noexcept
{
  switch (m_state) {
  case State::Built:
    return m_what.c_str();
  case State::Building:
    return std::runtime_error::what();
  case State::NotBuilt:
    break;
  }
  m_state = State::Building;
  m_what = getWhat().toLocal8Bit().toStdString();
  m_state = State::Built;
  return m_what.c_str();
}

QString BaseException::getWhat() const
{
  return QString();
}

QString BaseException::format(const char * /*name*/, const char *fmt, ...) const
{
  va_list args;
  va_start(args, fmt);
  QString result;
  try {
    result = QString::fromUtf8(brimlock::string::vformat(fmt, args));
  } catch (...) {
    result.clear();
  }
  va_end(args);
  return result;
}
