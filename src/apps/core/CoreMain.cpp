#include "core/CoreMain.h"

#include "core/ClientApp.h"
#include "core/CoreArgParser.h"
#include "core/ServerApp.h"
#include "runtime/Arch.h"
#include "runtime/Log.h"

#include <cstdlib>

App *createApp(const CoreArgParser &parser, IEventQueue *events, const QString &processName)
{
  if (parser.serverMode()) {
    return new ServerApp(events, processName);
  }
  if (parser.clientMode()) {
    return new ClientApp(events, processName);
  }
  return nullptr;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
  const char *format = nullptr;
  switch (type) {
  case QtDebugMsg:
    format = "%z4%s";
    break;
  case QtInfoMsg:
    format = "%z3%s";
    break;
  case QtWarningMsg:
    format = "%z2%s";
    break;
  case QtCriticalMsg:
    format = "%z1%s";
    break;
  case QtFatalMsg:
    format = "%z0%s";
    break;
  }
  if (format == nullptr) {
    return;
  }
  if (Log *log = Log::getInstance()) {
    log->print(context.file, context.line, format, message.toUtf8().constData());
  }
  if (type == QtFatalMsg) {
    std::abort();
  }
}

void startPlatformSignalThread()
{
  IArchMultithread &threads = *Arch::getInstance();
  ArchThread thread = threads.newThread([](void *) -> void * { return nullptr; }, nullptr);
  if (thread != nullptr) {
    threads.wait(thread, -1.0);
    threads.closeThread(thread);
  }
}
