#include "GuiComputer.h"

#include "demo/DemoCore.h"
#include "support/NetworkNamespaces.h"
#include "support/RunCommand.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/socket.h>

namespace {

// The web engine's remote debugging port, inside the computer's own namespace.
constexpr int kDebuggingPort = 9222;
// A prompt still showing this long after its keys were pressed gets them again.
constexpr qint64 kAnswerAgainMs = 2000;

} // namespace

GuiComputer::GuiComputer(QString name, NetworkNamespaces &namespaces, int ns, QString address)
    : m_name(std::move(name)), m_namespaces(namespaces), m_ns(ns), m_address(std::move(address))
{
  for (const char *folder : {"tmp", "home", "config", "state"}) {
    QDir(m_folder.path()).mkpath(QString::fromUtf8(folder));
  }
}

GuiComputer::~GuiComputer()
{
  m_page.evaluate(QStringLiteral("0"), 100);
  quit(15000);
}

bool GuiComputer::quit(int timeoutMs)
{
  bool ended = true;
  if (m_process.state() != QProcess::NotRunning) {
    m_process.terminate();
    ended = m_process.waitForFinished(timeoutMs);
    if (!ended) {
      m_error = QStringLiteral("%1 did not quit within %2 ms").arg(m_name).arg(timeoutMs);
      m_process.kill();
      m_process.waitForFinished();
    }
  }
  endLeftovers();
  return ended;
}

void GuiComputer::endLeftovers()
{
  // The core the program started ends with it; one that did not is ended here, by its id.
  const QDeadlineTimer deadline(10000);
  for (;;) {
    const CommandResult left = runCommand(
        QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("pids"), m_namespaces.name(m_ns)});
    const QList<QByteArray> pids = left.out.simplified().split(' ');
    if (left.out.trimmed().isEmpty()) {
      break;
    }
    for (const QByteArray &pid : pids) {
      ::kill(pid.toInt(), deadline.hasExpired() ? SIGKILL : SIGTERM);
    }
    QThread::msleep(100);
  }
}

QString GuiComputer::path(const QString &relative) const
{
  return m_folder.filePath(relative);
}

bool GuiComputer::writeFile(const QString &relative, const QByteArray &text) const
{
  QFile file(path(relative));
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

bool GuiComputer::start(const QString &program, int timeoutMs)
{
  return launch(program, timeoutMs) && attachPage(timeoutMs);
}

bool GuiComputer::launch(const QString &program, int timeoutMs)
{
  m_screen = std::make_unique<VirtualScreen>();
  if (!m_screen->ok()) {
    m_error = m_screen->error();
    return false;
  }
  QProcessEnvironment environment = brimlock::demo::DemoCore::environmentIn(m_folder.path(), true);
  environment.insert(QStringLiteral("DISPLAY"), m_screen->name());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // The web engine refuses root without this.
  environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QString::number(kDebuggingPort));
  // Web engine flags given to the test reach the program (to measure what each costs).
  if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
  }
  m_process.setProcessEnvironment(environment);
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  m_process.setStandardOutputFile(path(QStringLiteral("gui.log")));
  const QStringList command = m_namespaces.execIn(m_ns, {program});
  m_process.start(command.first(), command.mid(1));
  if (!m_process.waitForStarted(timeoutMs)) {
    m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
    return false;
  }
  return true;
}

int GuiComputer::socketInside()
{
  int fd = -1;
  m_namespaces.runIn(m_ns, [&] { fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
  return fd;
}

bool GuiComputer::mainWindowShown()
{
  return mainWindow().has_value();
}

bool GuiComputer::tryAttach()
{
  return m_page.attach([this] { return socketInside(); }, kDebuggingPort, 0);
}

bool GuiComputer::attachPage(int timeoutMs)
{
  // The window's page comes once the first start's question has been answered.
  const QDeadlineTimer deadline(timeoutMs);
  while (!tryAttach()) {
    tend();
    if (deadline.hasExpired() || !running()) {
      m_error = QStringLiteral("%1's page did not open: %2").arg(m_name, m_page.error());
      return false;
    }
    QThread::msleep(20);
  }
  return true;
}

void GuiComputer::tend()
{
  if (m_screen == nullptr) {
    return;
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (const VirtualScreen::Window &window : m_screen->windows()) {
    if (!window.transient) {
      continue;
    }
    const auto keys = m_answers.constFind(window.title);
    if (keys == m_answers.constEnd()) {
      if (!m_unknown.contains(window.title)) {
        m_unknown.append(window.title);
      }
      continue;
    }
    const auto last = m_answeredAt.constFind(window.id);
    if (last != m_answeredAt.constEnd() && now - *last < kAnswerAgainMs) {
      continue;
    }
    if (m_screen->press(window, *keys)) {
      m_answeredAt.insert(window.id, now);
      m_answered.append(window.title);
    }
  }
}

std::vector<QJsonObject> GuiComputer::record() const
{
  return brimlock::demo::DemoCore::readRecord(path(QStringLiteral("record.jsonl")));
}

std::optional<VirtualScreen::Window> GuiComputer::mainWindow()
{
  if (m_screen == nullptr) {
    return std::nullopt;
  }
  return m_screen->mainWindow();
}

bool GuiComputer::type(const QString &text)
{
  const std::optional<VirtualScreen::Window> main = mainWindow();
  if (!main) {
    m_error = QStringLiteral("no main window to type into");
    return false;
  }
  for (const QChar c : text) {
    // The X key names of the few characters a person's typing here needs (a US keyboard).
    const QString keys = c == QLatin1Char(' ')   ? QStringLiteral("space")
                         : c == QLatin1Char('!') ? QStringLiteral("shift+1")
                         : c == QLatin1Char('.') ? QStringLiteral("period")
                         : c == QLatin1Char('-') ? QStringLiteral("minus")
                         : c == QLatin1Char(':') ? QStringLiteral("shift+semicolon")
                         : c.isUpper()           ? QStringLiteral("shift+") + c.toLower()
                                                 : QString(c);
    if (!m_screen->press(*main, keys)) {
      m_error = m_screen->error();
      return false;
    }
  }
  return true;
}

bool GuiComputer::screenshot(const QString &file)
{
  const std::optional<VirtualScreen::Window> main = mainWindow();
  if (!main) {
    return false;
  }
  const QImage image = m_screen->grab(*main);
  return !image.isNull() && QDir().mkpath(QFileInfo(file).absolutePath()) && image.save(file);
}

QString GuiComputer::logTail(int lines) const
{
  QFile file(path(QStringLiteral("gui.log")));
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}
