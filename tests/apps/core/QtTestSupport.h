#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>

// The application object the Qt classes under test need, one for the whole test program.
inline QCoreApplication &qtApplication()
{
  static int argc = 1;
  static char name[] = "tolvane_core_app_tests";
  static char *argv[] = {name, nullptr};
  static QCoreApplication *application = QCoreApplication::instance() != nullptr
                                             ? QCoreApplication::instance()
                                             : new QCoreApplication(argc, argv);
  return *application;
}

// Runs this thread's Qt events until the condition holds; false when it did not within the time.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Gives a test its own temporary folder, where the local sockets and the single-instance key
// live, so that tests running at the same time do not meet.
class PrivateTempDir
{
public:
  PrivateTempDir() : m_saved(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_dir.path().toLocal8Bit()); }
  ~PrivateTempDir() { qputenv("TMPDIR", m_saved); }
  PrivateTempDir(const PrivateTempDir &) = delete;
  PrivateTempDir &operator=(const PrivateTempDir &) = delete;

  QString path() const { return m_dir.path(); }

private:
  QByteArray m_saved;
  QTemporaryDir m_dir;
};
