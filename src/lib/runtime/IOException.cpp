#include "runtime/IOException.h"

QString IOClosedException::getWhat() const
{
  return format("IOClosedException", "already closed");
}

QString IOEndOfStreamException::getWhat() const
{
  return format("IOEndOfStreamException", "reached end of stream");
}

QString IOWouldBlockException::getWhat() const
{
  return format("IOWouldBlockException", "stream operation would block");
}

QString SocketIOCloseException::getWhat() const
{
  return format("SocketIOCloseException", "close: %{1}", what());
}

QString XIOReadMismatch::getWhat() const
{
  return format("XIOReadMismatch", "ProtocolUtil::readf() mismatch");
}
