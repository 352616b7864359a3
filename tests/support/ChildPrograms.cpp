#include "ChildPrograms.h"

#include <gtest/gtest.h>

ChildPrograms::ChildPrograms(QString program, Stop stop) : m_program(std::move(program)), m_stop(stop) {}

ChildPrograms::~ChildPrograms()
{
  for (auto &process : m_running) {
    if (process->state() == QProcess::NotRunning) {
      continue;
    }
    if (m_stop == Stop::Terminate) {
      process->terminate();
      if (process->waitForFinished(30000)) {
        continue;
      }
    }
    process->kill();
    process->waitForFinished();
  }
}

QProcess &ChildPrograms::start(const QStringList &arguments)
{
  m_running.push_back(std::make_unique<QProcess>());
  QProcess &process = *m_running.back();
  process.setProcessEnvironment(m_environment);
  process.start(m_program, arguments);
  EXPECT_TRUE(process.waitForStarted(60000));
  return process;
}

ChildPrograms::Result ChildPrograms::finish(QProcess &process)
{
  Result result;
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
    return result;
  }
  result.code = process.exitCode();
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}
