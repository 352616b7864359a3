#include "core/App.h"
#include "core/CoreArgParser.h"
#include "core/CoreIpcServer.h"
#include "core/CoreMain.h"
#include "core/CoreVersion.h"
#include "core/SingleInstanceGuard.h"
#include "runtime/Arch.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"
#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace brimlock::core;

namespace {

void write(FILE *stream, const QString &text)
{
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

// A command line the program cannot run with: the reason, and where to read how it is used.
int usageError(const QString &reason)
{
  write(stderr, QStringLiteral("%1: %2\nTry `%1 --help' for more information.\n")
                    .arg(QLatin1String(kProgramName), reason));
  return kExitUsage;
}

// Runs the chosen mode on the core thread while this thread serves the GUI's socket; returns the
// exit code of the work.
int runCore(QCoreApplication &application, const CoreArgParser &parser, const char *argv0)
{
  EventQueue events;
  const QString processName = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
  const std::unique_ptr<App> app(createApp(parser, &events, processName));

  ipc::CoreIpcServer ipcServer(nullptr);
  QObject::connect(
      &ipcServer, &ipc::IpcServer::stopProcessRequested, app.get(), [&app] { app->quit(); },
      Qt::DirectConnection);
  ipcServer.listen();

  QThread coreThread;
  QObject::connect(&coreThread, &QThread::finished, &application, &QCoreApplication::quit);
  app->run(coreThread);

  int code = application.exec();
  coreThread.wait();
  if (code == 0) {
    code = app->exitCode();
  }
  return code;
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication::setApplicationName(QStringLiteral("%1 Core").arg(kAppName));
  QCoreApplication application(argc, argv);

  Arch arch;
  arch.init();
  startPlatformSignalThread();
  Log log(true);
  qInstallMessageHandler(qtMessageHandler);

  CoreArgParser parser(QCoreApplication::arguments());
  if (!parser.errorText().isEmpty()) {
    return usageError(parser.errorText());
  }
  if (parser.help()) {
    write(stdout, parser.helpText());
    return kExitSuccess;
  }
  if (parser.version()) {
    write(stdout, parser.versionText());
    return kExitSuccess;
  }

  switch (parser.parse()) {
  case CoreArgParser::Outcome::MissingMode:
    write(stdout, parser.helpText());
    return kExitSuccess;
  case CoreArgParser::Outcome::UnknownMode:
    return usageError(
        QStringLiteral("unknown mode `%1', expected server or client").arg(parser.modeArgument()));
  case CoreArgParser::Outcome::UnreadableSettingsFile:
    return usageError(QStringLiteral("cannot read the settings file `%1'").arg(parser.settingsFile()));
  case CoreArgParser::Outcome::Run:
    break;
  }

  SingleInstanceGuard guard{QLatin1String(kProgramName)};
  switch (guard.acquire()) {
  case SingleInstanceGuard::Outcome::Acquired:
    break;
  case SingleInstanceGuard::Outcome::HeldByAnother:
    if (parser.singleInstanceOnly()) {
      brimlock::log("%z2an instance of Tolvane core is already running");
      return kExitAlreadyRunning;
    }
    break;
  case SingleInstanceGuard::Outcome::Unavailable:
    // Refusing to run would name an instance that may not exist (and the GUI would go looking
    // for it); running unguarded is the lesser harm.
    brimlock::log("%z2cannot tell whether another instance of Tolvane core runs: %s",
                  qUtf8Printable(guard.error()));
    break;
  }

  // The settings object belongs to the first thread that uses it, which must run a Qt event
  // loop: this one, not the core thread.
  parser.applySettingsFile();
  Settings::instance();
  if (Settings::isSettingsFileDamaged()) {
    // Running on the part that could be read would fail later, naming some
    // other file (the default layout file, for one).
    brimlock::log("%z0cannot read the settings file `%s', it is damaged",
                        Settings::settingsFile().toUtf8().constData());
    return kExitConfig;
  }

  const int code = runCore(application, parser, argv[0]);
  brimlock::log("%z4core exited, code: %d", code);
  return code;
}
