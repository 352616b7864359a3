#pragma once

// What the fuzz targets share: a queue whose timers never fire (the clock is
// not part of the input), the input cut into the pieces a socket delivers
// (FuzzInput.h), and a Qt application with settings of its own for the whole
// run.

#include "FuzzInput.h"
#include "runtime/EventQueueTimer.h"
#include "support/ManualEventQueue.h"
#include "support/TemporarySettings.h"

#include <QCoreApplication>

namespace fuzz {

class InertTimerQueue : public ManualEventQueue
{
public:
  EventQueueTimer *newTimer(double, void *) override { return new EventQueueTimer; }
  EventQueueTimer *newOneShotTimer(double, void *) override { return new EventQueueTimer; }
  void deleteTimer(EventQueueTimer *timer) override { delete timer; }
};

inline void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// The process's Qt application (its messages dropped) and settings of its own,
// in a folder that lives as long as the process.
inline void useOwnSettings(int *argc, char ***argv, const char *programName)
{
  static QCoreApplication application(*argc, *argv);
  qInstallMessageHandler(dropMessages);
  static TemporarySettings settings;
  settings.setUp(programName);
}

} // namespace fuzz
