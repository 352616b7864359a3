#include "RunCommand.h"

#include <QProcess>

CommandResult runCommand(const QString &program, const QStringList &arguments, const QByteArray &input)
{
  QProcess process;
  process.start(program, arguments);
  CommandResult result;
  if (!process.waitForStarted(120000)) {
    return result;
  }
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}
