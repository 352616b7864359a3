#pragma once

#include "core/AppUtilUnix.h"
#include "core/IApp.h"
#include "net/TlsPaths.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class FileLogOutputter;
class QThread;
class SocketMultiplexer;

// What the server-mode and the client-mode application share: the log set-up from the
// settings, quitting, and the core thread with the translation of everything that ends the
// work into an exit code.
//
// Made on the main thread; run moves it onto the core thread, where it lives until its work
// has ended (its body then hands it back to the thread that called run). Only quit may be
// called from another thread meanwhile. A mode ends the work with an exit code by bye, from
// anywhere on the core thread.
class App : public QObject, public IApp
{
  Q_OBJECT

public:
  // The queue stays the caller's. Registers the application as s_instance.
  App(IEventQueue *events, const QString &processName);
  ~App() override;

  // The mode's own settings (listen address, server addresses).
  virtual void parseArgs() = 0;
  // Loads the mode's configuration, or ends the application.
  virtual void loadConfig() = 0;
  virtual bool loadConfig(const QString &path) = 0;

  void setByeFunc(ByeFunc bye) override { m_bye = bye; }
  void bye(int exitCode) override;
  IEventQueue *getEvents() const override { return m_events; }
  // The mode's settings, the log level and the log file from the settings, then the mode's
  // configuration. An empty log level ends the application with code 3.
  void initApp() override;

  // Moves the application onto the thread and starts it there with the calling thread's
  // priority; returns at once. The thread's event loop is asked to quit when the work ended.
  void run(QThread &thread);
  // Asks the core event loop to end the work with exit code 0. Any thread.
  void quit() const;
  // The handler of the computer's error event: ends the work with exit code 0.
  void handleComputerError() const;
  // Adds a log file when the settings ask for one.
  void setupFileLogging();

  // The exit code of the work; read after the core thread has ended.
  int exitCode() const { return m_exitCode; }
  const QString &processName() const { return m_processName; }

  static App *s_instance;

protected:
  // The certificate and trust files of the settings, for the mode's TLS sockets.
  static TlsPaths tlsPaths();

  // Made by the mode's main loop before any socket exists.
  std::unique_ptr<SocketMultiplexer> m_socketMultiplexer;

private:
  // The whole life of the work, on the core thread.
  void runCoreThread();

  ByeFunc m_bye;
  IEventQueue *m_events;
  FileLogOutputter *m_fileLog = nullptr;
  AppUtilUnix m_appUtil;
  QString m_processName;
  QThread *m_homeThread = nullptr;
  // Set by the core thread, read by the main thread once that thread has ended. The hand-off is
  // stated here rather than left to the ordering inside Qt's wait for the thread's end.
  std::atomic<int> m_exitCode{0};
};
