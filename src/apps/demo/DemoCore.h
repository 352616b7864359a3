#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

namespace brimlock::demo {

// One tolvane-core of the demonstration, on a simulated Mac of its own: its folder holds its
// home, configuration, state and temporary folders, its settings, its certificate, the Mac's
// scenario and record, and what the program printed ("core.log").
class DemoCore
{
public:
  DemoCore(QString name, QString folder);
  ~DemoCore();
  DemoCore(const DemoCore &) = delete;
  DemoCore &operator=(const DemoCore &) = delete;

  const QString &name() const { return m_name; }
  QString path(const QString &relative) const;
  bool write(const QString &relative, const QByteArray &text) const;

  // Starts tolvane-core in the mode with the simulated Mac's scenario hook, and greets it
  // over its IPC link as the GUI does; false (with the reason in error()) when it cannot.
  bool start(const QString &program, const QString &mode, int timeoutMs);
  // Reads the reports that arrived; true when the line is among them.
  bool hasReported(const QString &line);
  const QStringList &reports() const { return m_reports; }
  // The value of the first report with the key, or an empty text.
  QString reportValue(const QString &key) const;
  // The complete lines of the Mac's record.
  std::vector<QJsonObject> record() const;
  // Asks the core to stop over its IPC link; its exit code, or -1 when it did not stop in time.
  int stop(int timeoutMs);
  // The last lines the program printed.
  QString logTail(int lines) const;
  const QString &error() const { return m_error; }

  // The environment of a core program whose home, configuration, state and temporary folders
  // are inside the folder, with the caller's PATH and sanitizer options and nothing else; with the
  // scenario, the simulated Mac reads "scenario.jsonl" there and writes its record to
  // "record.jsonl".
  static QProcessEnvironment environmentIn(const QString &folder, bool scenario);
  // The complete lines of a simulated Mac's record file (the last may still be half written).
  static std::vector<QJsonObject> readRecord(const QString &path);

private:
  bool connectIpc(int timeoutMs);

  QString m_name;
  QString m_folder;
  QProcess m_process;
  QLocalSocket m_ipc;
  QStringList m_reports;
  QString m_error;
};

} // namespace brimlock::demo
