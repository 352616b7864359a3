#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a program to its end (at most two minutes) and returns what it printed.
struct CommandResult
{
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

CommandResult runCommand(const QString &program, const QStringList &arguments, const QByteArray &input = {});
