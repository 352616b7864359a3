#include "support/CoreProcess.h"

#include "core/CoreVersion.h"
#include "support/SignalProgram.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

CoreProcess::CoreProcess(QString program) : m_program(std::move(program)) {}

CoreProcess::~CoreProcess()
{
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(10000);
  }
}

bool CoreProcess::signal(int signal) const
{
  return signalProgram(m_process, signal);
}

QString CoreProcess::path(const QString &name) const
{
  return m_folders.path(name);
}

bool CoreProcess::write(const QString &name, const QByteArray &text) const
{
  QFile out(path(name));
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
}

bool CoreProcess::start(const QString &mode, unsigned features, const QStringList &arguments)
{
  QProcessEnvironment environment = m_folders.environment((features & Scenario) != 0);
  if ((features & LatencyProbe) != 0) {
    environment.insert("TOLVANE_LATENCY_PROBE", path("latency.txt"));
  }
  environment.insert(m_environment);
  m_process.setProcessEnvironment(environment);
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  // The single-instance guard's key is derived from a temporary file's inode, so cores of tests
  // running side by side can meet on one key; these tests are not about the guard.
  m_process.start(m_program,
                  QStringList{mode} + arguments + QStringList{"--new-instance", "-s", path("settings.conf")});
  if (!m_process.waitForStarted(30000)) {
    m_output += "cannot start " + m_program.toUtf8() + ": " + m_process.errorString().toUtf8() + "\n";
    return false;
  }
  if ((features & Ipc) == 0) {
    return true;
  }
  // The core's socket answers once its IPC server listens.
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    m_ipc = std::make_unique<IpcTestClient>(false);
    if (m_ipc->connectTo(path("tmp/tolvane-core"))) {
      break;
    }
    if (timer.elapsed() > 30000 || m_process.state() != QProcess::Running) {
      m_output += "no IPC server\n";
      return false;
    }
    m_process.waitForFinished(50);
  }
  const QString reply = m_ipc->greet(brimlock::core::ipcVersionText());
  if (!reply.startsWith("hello=")) {
    m_output += "greeting answered with " + reply.toUtf8() + "\n";
    return false;
  }
  return true;
}

QString CoreProcess::nextReport(int timeoutMs)
{
  if (!m_ipc) {
    return QStringLiteral("<none>");
  }
  const QString line = m_ipc->readLine(timeoutMs);
  m_reports << line;
  return line;
}

bool CoreProcess::waitForReport(const QString &line, int timeoutMs)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (nextReport(1000) == line) {
      return true;
    }
  }
  m_output += "no report " + line.toUtf8() + "; reports: " + m_reports.join(" | ").toUtf8() + "\n";
  return false;
}

bool CoreProcess::reported(const QString &line) const
{
  return m_reports.contains(line);
}

bool CoreProcess::reportedStartingWith(const QString &prefix) const
{
  return std::any_of(m_reports.begin(), m_reports.end(),
                     [&prefix](const QString &line) { return line.startsWith(prefix); });
}

void CoreProcess::send(const QString &line)
{
  if (m_ipc) {
    m_ipc->send(line);
  }
}

std::vector<QJsonObject> CoreProcess::record() const
{
  return brimlock::demo::DemoCore::readRecord(path("record.jsonl"));
}

std::size_t CoreProcess::waitForRecord(const std::function<bool(const QJsonObject &)> &matches,
                                       std::size_t from, int timeoutMs)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    const std::vector<QJsonObject> lines = record();
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (matches(lines[i])) {
        return i;
      }
    }
    m_process.waitForFinished(50);
  }
  return std::string::npos;
}

bool CoreProcess::waitForOutput(const std::string &text, int timeoutMs)
{
  return waitForOutputCount(text, 1, timeoutMs);
}

std::size_t CoreProcess::outputCount(const std::string &text)
{
  if (text.empty()) {
    return 0;
  }
  const std::string all = output();
  std::size_t found = 0;
  for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) {
    ++found;
  }
  return found;
}

bool CoreProcess::waitForOutputCount(const std::string &text, std::size_t n, int timeoutMs)
{
  QElapsedTimer timer;
  timer.start();
  while (outputCount(text) < n) {
    if (timer.elapsed() > timeoutMs) {
      return false;
    }
    m_process.waitForReadyRead(50);
  }
  return true;
}

bool CoreProcess::stop(int timeoutMs)
{
  send(QStringLiteral("stop"));
  return waitForExit(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit &&
         m_process.exitCode() == 0;
}

bool CoreProcess::waitForExit(int timeoutMs)
{
  return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

std::string CoreProcess::output()
{
  // Without an event loop the process's pipe is read only inside a wait: take what is there now,
  // or a program that prints much would stop once its pipe is full.
  while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(0)) {
  }
  m_output += m_process.readAll();
  return m_output.toStdString();
}
