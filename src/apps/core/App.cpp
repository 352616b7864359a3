#include "core/App.h"

#include "net/SocketMultiplexer.h"
#include "platform/macos/sys/ProcessType.h"
#include "runtime/Arch.h"
#include "runtime/BrimlockException.h"
#include "runtime/DisplayException.h"
#include "runtime/Event.h"
#include "runtime/FileLogOutputter.h"
#include "runtime/IEventQueue.h"
#include "runtime/Log.h"
#include "settings/Settings.h"

#include <QThread>

#include <cstdlib>

using brimlock::log;

App *App::s_instance = nullptr;

App::App(IEventQueue *events, const QString &processName)
    : m_bye(&std::exit), m_events(events), m_appUtil(events), m_processName(processName)
{
  s_instance = this;
}

App::~App()
{
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void App::bye(int exitCode)
{
  m_bye(exitCode);
}

void App::initApp()
{
  parseArgs();

  const QString level = Settings::logLevelText();
  const QByteArray levelText = level.toUtf8();
  const QByteArray name = m_processName.toUtf8();
  if (!Log::getInstance()->setFilter(level)) {
    log("%z0%s: unrecognized log level `%s'\nTry `%s --help' for more information.", name.constData(),
        levelText.constData(), name.constData());
    bye(3);
    return;
  }

  setupFileLogging();
  loadConfig();
}

void App::run(QThread &thread)
{
  log("%z3starting core");
  m_homeThread = QThread::currentThread();
  moveToThread(&thread);
  connect(&thread, &QThread::started, this, &App::runCoreThread);
  log("%z4starting core thread");
  thread.start(QThread::InheritPriority);
}

void App::quit() const
{
  log("%z3quitting");
  m_events->addEvent(Event(brimlock::EventTypes::Quit));
}

void App::handleComputerError() const
{
  log("%z0error on computer");
  m_events->addEvent(Event(brimlock::EventTypes::Quit));
}

void App::setupFileLogging()
{
  if (!Settings::value(Settings::Log::ToFile).toBool()) {
    return;
  }
  const QString path = Settings::value(Settings::Log::File).toString();
  m_fileLog = new FileLogOutputter(path);
  Log::getInstance()->insert(m_fileLog, false);
  log("%z5logging to file (%s) enabled", path.toUtf8().constData());
}

TlsPaths App::tlsPaths()
{
  return {Settings::value(Settings::Security::Certificate).toString(), Settings::tlsTrustedServersDb(),
          Settings::tlsTrustedClientsDb()};
}

void App::runCoreThread()
{
  log("%z4core thread started");

  // No Dock icon and no menu bar: the core is a background process of the GUI.
  brimlock::macos::sys::transformCurrentProcessType(
      brimlock::macos::sys::kProcessTransformToBackgroundApplication);

  m_appUtil.adoptApp(this);

  int code = 0;
  try {
    code = m_appUtil.run();
  } catch (const ExitAppException &e) {
    code = e.getCode();
  } catch (const DisplayInvalidException &e) {
    log("%z0a display invalid exception error occurred: %s\n", e.what());
    // Give a display that is being reconfigured time to settle before whoever started the
    // core starts it again.
    Arch::sleep(10.0);
    code = 1;
  } catch (const std::runtime_error &e) {
    log("%z0a runtime error occurred: %s\n", e.what());
    code = 1;
  } catch (const std::exception &e) {
    log("%z0an error occurred: %s\n", e.what());
    code = 1;
  } catch (...) {
    log("%z0an unknown error occurred\n");
    code = 1;
  }

  if (code != 0) {
    log("%z1core stopped with error code: %d", code);
  } else {
    log("%z3core stopped successfully");
  }

  // The exit code is stored last, also when it is 0: the main thread reads it once this thread
  // has ended and may destroy the application then, so this code's own reads of members come
  // first, and so does its last log line (the move back is Qt's, ordered by Qt with the thread's
  // end).
  QThread *const home = m_homeThread;
  log("%z4core thread finished");
  m_exitCode = code;
  moveToThread(home);
  QThread::currentThread()->quit();
}
