#pragma once

// What the fuzz targets share: a queue whose timers never fire (the clock is
// not part of the input), the input cut into the pieces a socket delivers,
// and settings of their own for the whole run.

#include "settings/Settings.h"

#include "../tests/support/ManualEventQueue.h"

#include "runtime/EventQueueTimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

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

// A Qt application and settings files in a folder that live as long as the
// process; Qt's own messages are dropped.
inline void useOwnSettings(int *argc, char ***argv)
{
  static QCoreApplication application(*argc, *argv);
  qInstallMessageHandler(dropMessages);
  static QTemporaryDir folder;
  const QDir dir(folder.path());
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
  qputenv("XDG_STATE_HOME", dir.filePath("state").toUtf8());
  Settings::setSettingsFile(dir.filePath("settings.conf"));
  Settings::setStateFile(dir.filePath("state.conf"));
}

} // namespace fuzz
