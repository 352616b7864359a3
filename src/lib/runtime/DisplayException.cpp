#include "runtime/DisplayException.h"

QString DisplayOpenFailureException::getWhat() const
{
  return format("DisplayOpenFailureException", "unable to open display");
}

QString X11DisplayUnavailableException::getWhat() const
{
  return format("X11DisplayUnavailableException", "unable to open x11 display");
}
