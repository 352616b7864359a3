#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The programs one test starts, all from one executable and with one environment. Those still
// running when the object ends are stopped: terminated and given time to clean up, or killed.
class ChildPrograms
{
public:
  enum class Stop { Terminate, Kill };

  struct Result
  {
    int code = -1; // -1 when the program did not end normally within the time
    QString out;
    QString err;
  };

  ChildPrograms(QString program, Stop stop);
  ~ChildPrograms();
  ChildPrograms(const ChildPrograms &) = delete;
  ChildPrograms &operator=(const ChildPrograms &) = delete;

  QProcessEnvironment &environment() { return m_environment; }

  QProcess &start(const QStringList &arguments);
  // Waits for the program's end (at most a minute) and takes what it wrote.
  static Result finish(QProcess &process);
  Result run(const QStringList &arguments) { return finish(start(arguments)); }

private:
  QString m_program;
  Stop m_stop;
  QProcessEnvironment m_environment;
  std::vector<std::unique_ptr<QProcess>> m_running;
};
