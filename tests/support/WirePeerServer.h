#pragma once

// The wire peer program listening on a free loopback port, standing in for a
// sharing server: the test writes its commands and waits for its output lines
// while its own event loop keeps running (the idle function is called between
// reads). The program gets its own TMPDIR and XDG folders.

#include "support/LoopbackPort.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

class WirePeerServer
{
public:
  using Idle = std::function<void()>;

  explicit WirePeerServer(Idle idle) : m_idle(std::move(idle)) {}
  ~WirePeerServer()
  {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.write("quit\n");
      if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
      }
    }
  }
  WirePeerServer(const WirePeerServer &) = delete;
  WirePeerServer &operator=(const WirePeerServer &) = delete;

  // Starts listening; another program may take the free port first, so a
  // few ports are tried. The port, or 0 when none could be had.
  int listen()
  {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", m_home.path());
    environment.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
    environment.insert("XDG_STATE_HOME", m_home.path() + "/state");
    m_process.setProcessEnvironment(environment);
    for (int attempt = 0; attempt < 5; ++attempt) {
      const int port = freeLoopbackPort();
      m_process.start(path(), {"listen", QString::number(port)});
      if (!m_process.waitForStarted(30000)) {
        ADD_FAILURE() << "cannot start " << path().toStdString();
        return 0;
      }
      const QStringList outcome = waitFor("(listening|failed) .*");
      if (!outcome.isEmpty() && outcome[1] == "listening") {
        return port;
      }
      m_process.waitForFinished(5000);
    }
    return 0;
  }

  void command(const QString &line)
  {
    m_process.write((line + "\n").toUtf8());
    m_process.waitForBytesWritten(30000);
  }

  // Waits for the next line matching the pattern; the captured texts, or an
  // empty list (and a test failure) after the time limit.
  QStringList waitFor(const QString &pattern, int timeoutMs = 30000)
  {
    const QRegularExpression expression("^" + pattern + "$");
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      while (m_process.canReadLine()) {
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        m_transcript += line + "\n";
        const QRegularExpressionMatch match = expression.match(line);
        if (match.hasMatch()) {
          return match.capturedTexts();
        }
      }
      if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning) {
        ADD_FAILURE() << "no line matching " << pattern.toStdString() << "; output so far:\n"
                      << m_transcript.toStdString();
        return QStringList();
      }
      m_process.waitForReadyRead(10);
      m_idle();
    }
  }

private:
  static QString path()
  {
    if (const char *buildDir = std::getenv("TOLVANE_BUILD_DIR")) {
      return QString::fromLocal8Bit(buildDir) + "/tests/wirepeer/tolvane-wirepeer";
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // <build>/tests/<group>/<folder>/<program>
    std::filesystem::path build = self.parent_path();
    while (!build.empty() && build.filename() != "tests") {
      build = build.parent_path();
    }
    return QString::fromStdString((build / "wirepeer" / "tolvane-wirepeer").string());
  }

  Idle m_idle;
  QTemporaryDir m_home;
  QProcess m_process;
  QString m_transcript;
};
