#include "support/AudioHostProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <cstring>

namespace {

// What the diagnostics keep of the program's error output.
constexpr qsizetype kKeptErrors = 16384;

} // namespace

AudioHostProcess::AudioHostProcess(QString name) : m_name(std::move(name))
{
  QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
  QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
    m_errors.append(m_process.readAllStandardError());
    if (m_errors.size() > kKeptErrors) {
      m_errors.remove(0, m_errors.size() - kKeptErrors);
    }
  });
}

AudioHostProcess::~AudioHostProcess()
{
  quit();
}

bool AudioHostProcess::start(const QStringList &line, int milliseconds)
{
  m_started.start();
  m_process.start(line.first(), line.mid(1));
  if (!m_process.waitForStarted(milliseconds)) {
    return false;
  }
  const QJsonObject ready = waitForReport(QStringLiteral("ready"), milliseconds);
  m_fingerprint = ready.value(QStringLiteral("fingerprint")).toString();
  return !ready.isEmpty();
}

QString AudioHostProcess::command(const QString &action, const QJsonObject &params, int milliseconds)
{
  order({{"action", action}, {"params", params}});
  for (;;) {
    const QJsonObject reply = waitForReport(QStringLiteral("reply"), milliseconds);
    if (reply.isEmpty()) {
      return QStringLiteral("noReply");
    }
    if (reply.value(QStringLiteral("action")).toString() == action) {
      return reply.value(QStringLiteral("code")).toString();
    }
  }
}

void AudioHostProcess::order(const QJsonObject &order)
{
  m_process.write(QJsonDocument(order).toJson(QJsonDocument::Compact) + '\n');
}

AudioHostProcess::Recording AudioHostProcess::record(int milliseconds)
{
  startRecording(milliseconds);
  return recording(milliseconds + 20000);
}

void AudioHostProcess::startRecording(int milliseconds)
{
  const QString path = m_recordings.filePath(QStringLiteral("recording-%1.f32").arg(++m_recordingCount));
  order({{"host", "record"}, {"ms", milliseconds}, {"path", path}});
}

AudioHostProcess::Recording AudioHostProcess::recording(int milliseconds)
{
  const QJsonObject report = waitForReport(QStringLiteral("recorded"), milliseconds);
  QFile file(report.value(QStringLiteral("path")).toString());
  if (report.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QByteArray bytes = file.readAll();
  Recording recording;
  recording.startNs = static_cast<std::int64_t>(report.value(QStringLiteral("startNs")).toDouble());
  recording.lateMs = report.value(QStringLiteral("lateMs")).toDouble();
  recording.speakersRms = report.value(QStringLiteral("speakersRms")).toDouble();
  recording.microphoneRms = report.value(QStringLiteral("microphoneRms")).toDouble();
  recording.samples.resize(static_cast<std::size_t>(bytes.size()) / sizeof(float));
  std::memcpy(recording.samples.data(), bytes.constData(), recording.samples.size() * sizeof(float));
  return recording;
}

std::int64_t AudioHostProcess::burst(double frequency, double amplitude, int milliseconds)
{
  order({{"host", "burst"}, {"frequency", frequency}, {"amplitude", amplitude}, {"ms", milliseconds}});
  return static_cast<std::int64_t>(
      waitForReport(QStringLiteral("burst")).value(QStringLiteral("startNs")).toDouble());
}

bool AudioHostProcess::waitForState(const std::function<bool(const QJsonObject &)> &condition,
                                    int milliseconds)
{
  return pumpUntil([&] { return condition(m_state); }, milliseconds);
}

QJsonObject AudioHostProcess::waitForReport(const QString &type, int milliseconds)
{
  QJsonObject found;
  pumpUntil(
      [&] {
        for (auto it = m_reports.begin(); it != m_reports.end(); ++it) {
          if (it->value(QStringLiteral("type")).toString() == type) {
            found = *it;
            m_reports.erase(it);
            return true;
          }
        }
        return false;
      },
      milliseconds);
  return found;
}

void AudioHostProcess::wait(int milliseconds)
{
  const QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

int AudioHostProcess::quit(int milliseconds)
{
  if (m_process.state() == QProcess::NotRunning) {
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
  }
  order({{"host", "quit"}});
  m_process.closeWriteChannel();
  if (!pumpUntil([this] { return m_process.state() == QProcess::NotRunning; }, milliseconds)) {
    m_process.kill();
    m_process.waitForFinished(milliseconds);
    return -1;
  }
  return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString AudioHostProcess::diagnostics() const
{
  return QStringLiteral("%1: last state %2\n%1: statuses (seconds from the start):\n%3%1: error output:\n%4")
      .arg(m_name, QString::fromUtf8(QJsonDocument(m_state).toJson(QJsonDocument::Compact)), m_history,
           QString::fromUtf8(m_errors));
}

void AudioHostProcess::read()
{
  while (m_process.canReadLine()) {
    // Lines that are not JSON objects (what the settings print as they start) are not reports.
    const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
    if (line.isEmpty()) {
      continue;
    }
    if (line.value(QStringLiteral("type")).toString() == QLatin1String("state")) {
      m_state = line.value(QStringLiteral("state")).toObject();
      if (m_stateObserver) {
        m_stateObserver(m_state);
      }
      QString statuses;
      for (const char *key : {"status", "sourceStatus", "receiverStatus", "error"}) {
        statuses +=
            QStringLiteral(" %1=%2").arg(QLatin1String(key), m_state.value(QLatin1String(key)).toString());
      }
      if (statuses != m_lastStatuses) {
        m_lastStatuses = statuses;
        m_history.append(
            QStringLiteral("%1 s:%2\n").arg(m_started.elapsed() / 1000.0, 0, 'f', 3).arg(statuses));
      }
    } else {
      m_reports.push_back(line);
    }
  }
}

bool AudioHostProcess::pumpUntil(const std::function<bool()> &condition, int milliseconds)
{
  const QDeadlineTimer deadline(milliseconds);
  while (!condition()) {
    if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
      read();
      return condition();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}
