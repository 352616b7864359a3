#pragma once

#include "support/QtApplication.h"
#include "support/QtPrinters.h"
#include "support/TemporarySettings.h"

#include "net/SecureUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

// Makes the application object when the test program has none yet: a widget application, which
// every GUI class can use (offscreen in CI).
inline void ensureApplication()
{
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "tolvane_gui_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
}

// Deletes the application object once every test has run, before the process exits: the web
// engine stops its threads only then, and left running they race the exit handlers that tear
// down the libraries they use (a crash after every test passed).
class ApplicationTearDown : public ::testing::Environment
{
public:
  void TearDown() override { delete QCoreApplication::instance(); }
};
inline ::testing::Environment *const g_applicationTearDown =
    ::testing::AddGlobalTestEnvironment(new ApplicationTearDown);

// As the program does first thing: the media machinery's pooled threads outlive every test.
inline const bool g_cryptoStateKept = (brimlock::keepCryptoStateUntilExit(), true);

// Runs this thread's events until the condition holds or the time is up; returns the condition.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs = 30000)
{
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) {
      return condition();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Runs this thread's events for the given time.
inline void pumpFor(int milliseconds)
{
  waitFor([] { return false; }, milliseconds);
}

// Collects the Qt log lines of the GUI code while it exists.
class LogCapture
{
public:
  LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
  ~LogCapture()
  {
    qInstallMessageHandler(m_previous);
    current() = nullptr;
  }

  QStringList lines() const
  {
    QMutexLocker lock(&m_mutex);
    return m_lines;
  }
  // How many lines hold the text.
  int count(const QString &text) const { return static_cast<int>(lines().filter(text).size()); }

private:
  static LogCapture *&current()
  {
    static LogCapture *capture = nullptr;
    return capture;
  }
  static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
  {
    if (LogCapture *capture = current()) {
      QMutexLocker lock(&capture->m_mutex);
      capture->m_lines.append(message);
    }
  }

  QtMessageHandler m_previous;
  mutable QMutex m_mutex;
  QStringList m_lines;
};

// A local line server standing in for the core's or the background service's IPC server: it
// records every line its clients send and answers through the handler (by default it greets
// every "hello" with the same version).
class FakeLineServer
{
public:
  using Handler = std::function<void(QLocalSocket *client, const QString &line)>;

  explicit FakeLineServer(const QString &name)
  {
    m_handler = [](QLocalSocket *client, const QString &line) {
      if (line.startsWith(QLatin1String("hello="))) {
        send(client, line);
      }
    };
    QLocalServer::removeServer(name);
    m_listening = m_server.listen(name);
    QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
      while (QLocalSocket *client = m_server.nextPendingConnection()) {
        m_clients.push_back(client);
        QObject::connect(client, &QLocalSocket::readyRead, [this, client] { read(client); });
      }
    });
  }

  bool isListening() const { return m_listening; }
  void setHandler(Handler handler) { m_handler = std::move(handler); }

  static void send(QLocalSocket *client, const QString &line) { sendRaw(client, line.toUtf8() + '\n'); }
  static void sendRaw(QLocalSocket *client, const QByteArray &bytes)
  {
    client->write(bytes);
    client->flush();
  }

  // The most recent client; null when none has connected.
  QLocalSocket *client() const { return m_clients.empty() ? nullptr : m_clients.back(); }
  int connections() const { return static_cast<int>(m_clients.size()); }
  const QStringList &lines() const { return m_lines; }
  bool waitForLine(const QString &line, int timeoutMs = 30000) const
  {
    return waitFor([&] { return m_lines.contains(line); }, timeoutMs);
  }
  bool waitForConnections(int count, int timeoutMs = 30000) const
  {
    return waitFor([&] { return connections() >= count; }, timeoutMs);
  }
  void close() { m_server.close(); }

private:
  void read(QLocalSocket *client)
  {
    QByteArray &buffer = m_buffers[client];
    buffer += client->readAll();
    qsizetype end = 0;
    while ((end = buffer.indexOf('\n')) >= 0) {
      const QString line = QString::fromUtf8(buffer.left(end));
      buffer.remove(0, end + 1);
      m_lines.append(line);
      m_handler(client, line);
    }
  }

  QLocalServer m_server;
  bool m_listening = false;
  std::vector<QLocalSocket *> m_clients;
  QHash<QLocalSocket *, QByteArray> m_buffers;
  QStringList m_lines;
  Handler m_handler;
};

// A test with the widget application and settings files of its own.
class GuiTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ensureApplication();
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
  ~CapturedStream()
  {
    std::fflush(m_stream);
    ::dup2(m_saved, m_fd);
    ::close(m_saved);
  }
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
  FILE *m_stream;
  int m_fd;
  int m_saved = -1;
  QTemporaryFile m_file;
};
