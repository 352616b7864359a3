#include "runtime/MTException.h"

QString MTThreadUnavailableException::getWhat() const
{
  return format("MTThreadUnavailableException", "cannot create thread");
}
