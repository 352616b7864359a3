#pragma once

#include "support/CoreFolders.h"
#include "support/IpcTestClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One tolvane-core program for an end-to-end test or a benchmark, with folders of its own
// (see CoreFolders), its settings file "settings.conf" and, with the simulated Mac's scenario hook, its
// scenario "scenario.jsonl" and record "record.jsonl". Nothing here fails a test by itself: each step says
// whether it worked and output() tells why not.
class CoreProcess
{
public:
  // What start does besides starting the program.
  enum Feature : unsigned {
    None = 0,
    // Greets the core's IPC server as the GUI does, once it listens.
    Ipc = 1u << 0,
    // The simulated Mac takes its displays and input from the scenario and writes its record.
    Scenario = 1u << 1,
    // The core keeps its latency marks and writes them to "latency.txt" when it ends.
    LatencyProbe = 1u << 2,
  };

  explicit CoreProcess(QString program);
  ~CoreProcess();
  CoreProcess(const CoreProcess &) = delete;
  CoreProcess &operator=(const CoreProcess &) = delete;

  // A file or folder inside this core's own folder.
  QString path(const QString &name) const;
  bool write(const QString &name, const QByteArray &text) const;

  // A variable of the program's environment from its next start on, beside its folders'.
  void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
  // Starts the mode ("server" or "client") with the arguments and "-s settings.conf".
  bool start(const QString &mode, unsigned features = Ipc, const QStringList &arguments = {});

  // The next report on the GUI link, or "<none>" when none came in time.
  QString nextReport(int timeoutMs = 30000);
  // Waits for the report line; the lines before it are kept for reported().
  bool waitForReport(const QString &line, int timeoutMs = 30000);
  bool reported(const QString &line) const;
  bool reportedStartingWith(const QString &prefix) const;
  QStringList reports() const { return m_reports; }
  void send(const QString &line);

  // The complete lines of the record so far (the last one may still be half written).
  std::vector<QJsonObject> record() const;
  // Polls the record until a line after the first `from` lines matches; its index, or
  // std::string::npos when none did in time.
  std::size_t waitForRecord(const std::function<bool(const QJsonObject &)> &matches, std::size_t from = 0,
                            int timeoutMs = 60000);

  // Waits until the program printed the text.
  bool waitForOutput(const std::string &text, int timeoutMs = 30000);
  // How often the program printed the text so far.
  std::size_t outputCount(const std::string &text);
  // Waits until the program printed the text at least n times; takes what it printed meanwhile
  // (a program whose output is not taken stops once its pipe is full).
  bool waitForOutputCount(const std::string &text, std::size_t n, int timeoutMs = 30000);
  // Asks the core to stop over the GUI link; true when it ended with code 0.
  bool stop(int timeoutMs = 30000);
  bool waitForExit(int timeoutMs = 30000);
  int exitCode() const { return m_process.exitCode(); }
  // Sends the signal to the running core; false when it is not running.
  bool signal(int signal) const;
  bool running() const { return m_process.state() == QProcess::Running; }
  // The running program's process id (0 when none runs).
  qint64 pid() const { return m_process.processId(); }

  // Everything the program printed so far (standard output and error together).
  std::string output();

private:
  QString m_program;
  CoreFolders m_folders;
  QProcess m_process;
  QProcessEnvironment m_environment;
  std::unique_ptr<IpcTestClient> m_ipc;
  QStringList m_reports;
  QByteArray m_output;
};
