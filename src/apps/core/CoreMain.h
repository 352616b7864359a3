#pragma once

#include <QString>
#include <QtGlobal>

class App;
class CoreArgParser;
class IEventQueue;

// Exit codes of the core program.
namespace brimlock::core {
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;
// The command line cannot be used: an unknown option, a missing option value, a mode word that
// is neither mode, a settings file that cannot be read.
inline constexpr int kExitUsage = 2;
inline constexpr int kExitArgs = 3;
inline constexpr int kExitConfig = 4;
inline constexpr int kExitAlreadyRunning = 5;
} // namespace brimlock::core

// The application of the mode the command line chose, null when it chose none. The caller owns it.
App *createApp(const CoreArgParser &parser, IEventQueue *events, const QString &processName);

// Turns each Qt message into one core log line; a fatal message aborts the process.
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The platform starts its signal thread with its first thread, blocking SIGINT, SIGTERM and
// SIGHUP in the starting thread and those it makes later. Call it on the main thread before
// any other thread exists, so that those signals reach the event queue whichever thread runs.
void startPlatformSignalThread();
