#pragma once

#include <QProcess>

// Sends a signal to a running child program. A child that is not running has no process id,
// and kill(0, ...) would signal the whole process group: the test runner and whatever started
// it. So a program that is not running is refused (false), never signalled.
bool signalProgram(const QProcess &process, int signal);
