#pragma once

// What the fuzz targets share: a queue whose timers never fire (the clock is
// not part of the input), the input cut into the pieces a socket delivers,
// and a Qt application with settings of its own for the whole run.

#include "runtime/EventQueueTimer.h"
#include "support/ManualEventQueue.h"
#include "support/TemporarySettings.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class InertTimerQueue : public ManualEventQueue
{
public:
  EventQueueTimer *newTimer(double, void *) override { return new EventQueueTimer; }
  EventQueueTimer *newOneShotTimer(double, void *) override { return new EventQueueTimer; }
  void deleteTimer(EventQueueTimer *timer) override { delete timer; }
};

// The input after its first byte, which chooses the size of the pieces the
// socket delivers. False for an empty input.
inline bool splitInput(const std::uint8_t *data, std::size_t size, std::size_t &piece, std::string &input)
{
  if (size == 0) {
    return false;
  }
  piece = 1 + data[0] % 64 * 37;
  input.assign(reinterpret_cast<const char *>(data) + 1, size - 1);
  return true;
}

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
