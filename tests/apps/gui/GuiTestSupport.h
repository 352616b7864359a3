#pragma once

#include "support/TemporarySettings.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

// The widget application the GUI classes need, one for the whole test program (offscreen in CI).
inline QApplication &guiApplication()
{
  static int argc = 1;
  static char name[] = "tolvane_gui_tests";
  static char *argv[] = {name, nullptr};
  static QApplication *application = [] {
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance())) {
      return existing;
    }
    return new QApplication(argc, argv);
  }();
  return *application;
}

// A test with the widget application and settings files of its own.
class GuiTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    guiApplication();
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_gui_tests");
  }
  void TearDown() override { m_settings.tearDown(); }

  TemporarySettings m_settings;
};

// Sends what the process writes to one of its standard streams to a file while it lives.
class CapturedStream
{
public:
  explicit CapturedStream(FILE *stream) : m_stream(stream), m_fd(fileno(stream))
  {
    EXPECT_TRUE(m_file.open());
    std::fflush(m_stream);
    m_saved = ::dup(m_fd);
    ::dup2(m_file.handle(), m_fd);
  }
  ~CapturedStream() { restore(); }
  CapturedStream(const CapturedStream &) = delete;
  CapturedStream &operator=(const CapturedStream &) = delete;

  // What was written so far.
  QByteArray text()
  {
    std::fflush(m_stream);
    QFile reader(m_file.fileName());
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
  }

private:
  void restore()
  {
    if (m_saved >= 0) {
      std::fflush(m_stream);
      ::dup2(m_saved, m_fd);
      ::close(m_saved);
      m_saved = -1;
    }
  }

  FILE *m_stream;
  int m_fd;
  int m_saved = -1;
  QTemporaryFile m_file;
};
