#include "demo/DemoCore.h"

#include "core/CoreVersion.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>

namespace brimlock::demo {

DemoCore::DemoCore(QString name, QString folder) : m_name(std::move(name)), m_folder(std::move(folder))
{
  for (const char *sub : {"tmp", "home", "config", "state", "tls"}) {
    QDir(m_folder).mkpath(QString::fromLatin1(sub));
  }
}

DemoCore::~DemoCore()
{
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
}

QString DemoCore::path(const QString &relative) const
{
  return QDir(m_folder).filePath(relative);
}

bool DemoCore::write(const QString &relative, const QByteArray &text) const
{
  QFile file(path(relative));
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

bool DemoCore::start(const QString &program, const QString &mode, int timeoutMs)
{
  m_process.setProcessEnvironment(environmentIn(m_folder, true));
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  m_process.setStandardOutputFile(path("core.log"));
  // Its own folders keep it apart from any other core; the single-instance check is not
  // what the demonstration shows.
  m_process.start(program, {mode, "--new-instance", "--settings", path("settings.conf")});
  if (!m_process.waitForStarted(timeoutMs)) {
    m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
    return false;
  }
  return connectIpc(timeoutMs);
}

bool DemoCore::connectIpc(int timeoutMs)
{
  // The core's IPC server listens in its temporary folder once the core is up.
  const QDeadlineTimer deadline(timeoutMs);
  while (m_ipc.state() != QLocalSocket::ConnectedState) {
    m_ipc.connectToServer(path("tmp/tolvane-core"));
    if (m_ipc.waitForConnected(200)) {
      break;
    }
    if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
      m_error = QStringLiteral("its IPC link did not answer");
      return false;
    }
    QThread::msleep(50);
  }
  m_ipc.write("hello=" + brimlock::core::ipcVersionText().toUtf8() + "\n");
  m_ipc.flush();
  while (!m_ipc.canReadLine()) {
    if (deadline.hasExpired() || !m_ipc.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      m_error = QStringLiteral("it did not answer the greeting");
      return false;
    }
  }
  const QString reply = QString::fromUtf8(m_ipc.readLine()).trimmed();
  if (!reply.startsWith(QLatin1String("hello="))) {
    m_error = QStringLiteral("it answered the greeting with %1").arg(reply);
    return false;
  }
  return true;
}

bool DemoCore::hasReported(const QString &line)
{
  m_ipc.waitForReadyRead(0);
  while (m_ipc.canReadLine()) {
    m_reports << QString::fromUtf8(m_ipc.readLine()).trimmed();
  }
  return m_reports.contains(line);
}

QString DemoCore::reportValue(const QString &key) const
{
  const QString prefix = key + QLatin1Char('=');
  for (const QString &line : m_reports) {
    if (line.startsWith(prefix)) {
      return line.mid(prefix.size());
    }
  }
  return {};
}

std::vector<QJsonObject> DemoCore::record() const
{
  return readRecord(path("record.jsonl"));
}

QProcessEnvironment DemoCore::environmentIn(const QString &folder, bool scenario)
{
  const QDir dir(folder);
  QProcessEnvironment environment;
  environment.insert("PATH", qEnvironmentVariable("PATH"));
  environment.insert("TMPDIR", dir.filePath("tmp"));
  environment.insert("HOME", dir.filePath("home"));
  environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
  environment.insert("XDG_STATE_HOME", dir.filePath("state"));
  // A sanitized build's core runs with the options its starter was given (suppressions, what ends
  // the run on a report).
  for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (qEnvironmentVariableIsSet(name)) {
      environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
  }
  if (scenario) {
    environment.insert("TOLVANE_STANDIN_SCENARIO", dir.filePath("scenario.jsonl"));
    environment.insert("TOLVANE_STANDIN_RECORD", dir.filePath("record.jsonl"));
  }
  return environment;
}

std::vector<QJsonObject> DemoCore::readRecord(const QString &path)
{
  std::vector<QJsonObject> lines;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    while (!file.atEnd()) {
      const QJsonDocument line = QJsonDocument::fromJson(file.readLine());
      if (line.isObject()) {
        lines.push_back(line.object());
      }
    }
  }
  return lines;
}

int DemoCore::stop(int timeoutMs)
{
  m_ipc.write("stop\n");
  m_ipc.flush();
  if (!m_process.waitForFinished(timeoutMs)) {
    return -1;
  }
  return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString DemoCore::logTail(int lines) const
{
  QFile file(path("core.log"));
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

} // namespace brimlock::demo
