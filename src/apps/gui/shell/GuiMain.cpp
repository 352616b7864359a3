#include "gui/shell/GuiMain.h"

#include "gui/base/GuiVersion.h"
#include "gui/base/I18N.h"
#include "gui/macos/sys/AppKitApplication.h"
#include "gui/shell/Diagnostic.h"
#include "gui/shell/Logger.h"
#include "gui/shell/Messages.h"
#include "gui/shell/SettingsFileCheck.h"
#include "gui/shell/SingleInstance.h"
#include "gui/workspace/WorkspaceDrawing.h"
#include "net/SecureUtils.h"
#include "settings/Constants.h"
#include "settings/Settings.h"
#include "settings/SettingsLocations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPalette>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QTextStream>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace brimlock::gui {

namespace {

const QString kVersion = QLatin1String(kDisplayVersion);
// The reverse-domain application identifier; it also names the application icon.
const QString kDesktopFileName = QStringLiteral("app.tolvane.Tolvane");
constexpr int kWakeTimeoutMs = 30000;

const QString &versionBanner()
{
  static const QString banner = QStringLiteral("%1: %2\n").arg(kAppName, kVersion);
  return banner;
}

void print(FILE *stream, const QString &text)
{
  QTextStream out(stream);
  out << text;
}

// A box that waits for an answer, shown only where someone can give one.
void inform(const QString &text)
{
  if (!messages::isInteractive()) {
    qWarning().noquote() << text;
    return;
  }
  QMessageBox::information(nullptr, kAppName, text, QMessageBox::Ok);
}

// A warning that is logged, and shown in a box where someone can read it.
void warn(const QString &text)
{
  qWarning().noquote() << text;
  if (messages::isInteractive()) {
    QMessageBox::warning(nullptr, kAppName, text, QMessageBox::Ok);
  }
}

void applyStyle()
{
  const bool onMac = QString::fromStdString(sys::hostProductType()) == QLatin1String("macos");
  if (!onMac && qEnvironmentVariable("XDG_CURRENT_DESKTOP") != QLatin1String("KDE")) {
    QApplication::setStyle(QStringLiteral("fusion"));
  }
}

QtMessageHandler g_startHandler = nullptr;

// Qt's own handler until the log's takes over, without the notices of the OpenGL left out on
// purpose.
void startMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
  if (!isNoOpenGLNotice(message)) {
    g_startHandler(type, context, message);
  }
}

int g_quitPipe[2] = {-1, -1};

void requestQuit(int)
{
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_quitPipe[1], &byte, 1);
}

// SIGINT and SIGTERM (log-out, a service manager) end the event loop like a quit from the menu,
// so that the window saves its state and the single-instance segment is released.
std::unique_ptr<QSocketNotifier> quitOnSignals()
{
  if (::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    qWarning("cannot watch for quit signals");
    return nullptr;
  }
  auto notifier = std::make_unique<QSocketNotifier>(g_quitPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char byte = 0;
    while (::read(g_quitPipe[0], &byte, 1) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction action
  {
  };
  action.sa_handler = requestQuit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return notifier;
}

} // namespace

bool paletteIsDark()
{
  const QPalette palette = QApplication::palette();
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void applyIconTheme()
{
  const bool dark = paletteIsDark();
  const QString theme =
      QStringLiteral("%1-%2").arg(kAppId, dark ? QStringLiteral("dark") : QStringLiteral("light"));

  const QString current = QIcon::themeName();
  if (current.isEmpty() || current.startsWith(kAppId)) {
    QIcon::setThemeName(theme);
  } else {
    QIcon::setFallbackThemeName(theme);
  }
  QIcon::setFallbackSearchPaths({QStringLiteral(":/icons/%1").arg(theme)});
}

bool mustMoveToApplications(const QString &applicationDir)
{
  return applicationDir.startsWith(QLatin1String("/Volumes/")) && QStorageInfo(applicationDir).isReadOnly();
}

int guiMain(int argc, char **argv, const OpenMainWindow &openMainWindow)
{
  keepCryptoStateUntilExit();
  QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.icc=false"));
  QCoreApplication::setApplicationName(kAppName);
  QCoreApplication::setOrganizationName(kAppName);
  QCoreApplication::setApplicationVersion(kVersion);
  QCoreApplication::setOrganizationDomain(kOrgDomain);
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  chooseWorkspaceDrawing();
  g_startHandler = qInstallMessageHandler(startMessageHandler);

  QApplication application(argc, argv);

  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Display Help on the command line"));
  const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                         QStringLiteral("Display version information"));
  const QCommandLineOption resetOption(QStringLiteral("reset"), QStringLiteral("Reset all settings"));
  parser.addOptions({helpOption, versionOption, resetOption});
  const bool parsed = parser.parse(QCoreApplication::arguments());

  // Help and version print only what was asked for: they look at no settings file (which may be
  // anything, even a pipe that never answers) and load no translations (their texts have none).
  if (parsed && parser.isSet(helpOption)) {
    QString help = parser.helpText();
    help.replace(QCoreApplication::arguments().constFirst(), kAppName);
    help.replace(QCoreApplication::applicationFilePath(), kAppName);
    print(stdout, versionBanner() +
                      QStringLiteral("  %1\n\n").arg(QStringLiteral("Keyboard and mouse sharing utility")) +
                      help);
    return kExitSuccess;
  }
  if (parsed && parser.isSet(versionOption)) {
    print(stdout, versionBanner() +
                      QStringLiteral("Copyright (C) the %1 developers.\n"
                                     "This is free software; see the licence for copying conditions.\n\n")
                          .arg(kAppName));
    return kExitSuccess;
  }

  // A start that only reports a wrong command line looks at the settings (for the language of
  // the parser's text) without writing or creating anything.
  UnreadableSettings unreadable;
  if (!parsed) {
    if (!isSettingsFileType(
            settings::chooseSettingsFile(Settings::UserSettingFile, Settings::SystemSettingFile))) {
      qCritical().noquote() << parser.errorText() + QStringLiteral(" \nUse --help for more information.");
      return kExitUsage;
    }
    Settings::openWithoutWriting();
  } else {
    // Before the store opens the file: its upkeep would write over what it could not read.
    const QString file = settings::chooseSettingsFile(Settings::UserSettingFile, Settings::SystemSettingFile);
    unreadable = setAsideUnreadableSettingsFile(file);
    if (!isSettingsFileType(file)) {
      // It could not be moved aside, and opening it would wait for ever: said without the
      // translations, which are chosen by a setting.
      warn(unreadableSettingsNotice(unreadable));
      return kExitUnusableSettings;
    }
  }
  // The first use loads and installs the translations.
  print(stdout, QStringLiteral("initial language: %1\n").arg(I18N::currentLanguage()));

  if (!parsed) {
    qCritical().noquote() << parser.errorText() + QStringLiteral(" \nUse --help for more information.");
    return kExitUsage;
  }

  SingleInstanceGuard guard(guiInstanceKey());
  if (guard.acquire() == SingleInstanceGuard::Outcome::AlreadyRunning) {
    if (!wakeRunningInstance(guiInstanceKey(), kWakeTimeoutMs)) {
      inform(QObject::tr("%1 is already running").arg(kAppName));
    }
    return kExitAlreadyRunning;
  }

  applyStyle();
  applyIconTheme();

  // The log reads its settings on this thread, before any other thread can log.
  Logger::instance();
  qInstallMessageHandler(messages::messageHandler);
  qInfo("%s v%s", qUtf8Printable(kAppName), qUtf8Printable(kVersion));
  if (!unreadable.file.isEmpty()) {
    warn(unreadableSettingsNotice(unreadable));
  }

  if (mustMoveToApplications(QCoreApplication::applicationDirPath())) {
    inform(QObject::tr("Please drag %1 to the Applications folder, and open it from there.").arg(kAppName));
    return kExitReadOnlyVolume;
  }

  if (parser.isSet(resetOption)) {
    diagnostic::clearSettings();
  }

  const std::unique_ptr<QSocketNotifier> signalWatch = quitOnSignals();
  std::unique_ptr<QObject> mainWindow = openMainWindow();
  const int code = QApplication::exec();
  mainWindow.reset();
  return code;
}

} // namespace brimlock::gui
