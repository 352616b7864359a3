#include "net/IpcSend.h"

#include <mutex>

namespace {

std::mutex &handlerMutex()
{
  static std::mutex mutex;
  return mutex;
}

brimlock::IpcSendHandler &installedHandler()
{
  static brimlock::IpcSendHandler handler;
  return handler;
}

} // namespace

namespace brimlock {

void setIpcSendHandler(IpcSendHandler handler)
{
  std::lock_guard<std::mutex> lock(handlerMutex());
  installedHandler() = std::move(handler);
}

} // namespace brimlock

void ipcSendToClient(const QString &key, const QString &value)
{
  std::lock_guard<std::mutex> lock(handlerMutex());
  if (installedHandler()) {
    installedHandler()(key, value);
  }
}
