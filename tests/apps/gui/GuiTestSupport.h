#pragma once

#include "support/QtApplication.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <functional>
#include <vector>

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
