#pragma once

#include <QCoreApplication>

#include <string>

// Makes the process's Qt application object, named programName, when there is none yet: the
// Qt classes a test, benchmark or fuzz target drives need one.
inline void ensureQtApplication(const char *programName)
{
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static std::string name;
    name = programName;
    static char *argv[] = {name.data(), nullptr};
    new QCoreApplication(argc, argv);
  }
}
