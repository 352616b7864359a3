#pragma once

#include "demo/DemoCore.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// The folders of a core program started by a test: its temporary folder (where its IPC socket
// and single-instance key live), home and XDG folders, all inside one temporary folder, so
// that it meets only the programs the test starts with the same folders.
class CoreFolders
{
public:
  CoreFolders()
  {
    for (const char *folder : {"tmp", "home", "config", "state"}) {
      QDir(m_root.path()).mkpath(QString::fromUtf8(folder));
    }
  }

  QString path(const QString &name) const { return m_root.path() + "/" + name; }

  // The program's environment: these folders and the caller's PATH and sanitizer options, nothing
  // else; with the scenario, the simulated Mac's scenario and record files in the folder too.
  QProcessEnvironment environment(bool scenario = false) const
  {
    return brimlock::demo::DemoCore::environmentIn(m_root.path(), scenario);
  }

private:
  QTemporaryDir m_root;
};
