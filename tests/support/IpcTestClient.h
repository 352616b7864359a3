#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QString>
#include <QStringList>
#include <QThread>

// The GUI's end of the IPC link, driven line by line by a test. With pumpEvents it runs this
// thread's Qt events while waiting (the server lives in the same thread); without, it blocks on
// the socket (the server is another process).
class IpcTestClient
{
public:
  explicit IpcTestClient(bool pumpEvents) : m_pump(pumpEvents) {}

  bool connectTo(const QString &name)
  {
    m_socket.connectToServer(name);
    return wait([this] { return m_socket.state() == QLocalSocket::ConnectedState; },
                [this] { return m_socket.waitForConnected(100); });
  }

  void sendRaw(const QByteArray &bytes)
  {
    m_socket.write(bytes);
    m_socket.flush();
  }
  void send(const QString &line) { sendRaw(line.toUtf8() + '\n'); }

  // The next line without its line feed; "<none>" when nothing came in time.
  QString readLine(int timeoutMs = 10000)
  {
    if (!wait([this] { return m_socket.canReadLine(); }, [this] { return m_socket.waitForReadyRead(100); },
              timeoutMs)) {
      return QStringLiteral("<none>");
    }
    QByteArray line = m_socket.readLine();
    line.chop(1);
    return QString::fromUtf8(line);
  }

  // Whether a line arrives within a short time (for checking that nothing is sent).
  bool hasLineWithin(int timeoutMs) { return readLine(timeoutMs) != QLatin1String("<none>"); }

  bool waitClosed(int timeoutMs = 10000)
  {
    return wait([this] { return m_socket.state() == QLocalSocket::UnconnectedState; },
                [this] { return m_socket.waitForDisconnected(100); }, timeoutMs);
  }

  // Greets with the version and returns the reply.
  QString greet(const QString &version)
  {
    send(QStringLiteral("hello=%1").arg(version));
    return readLine();
  }

  QLocalSocket &socket() { return m_socket; }

private:
  template <typename Ready, typename Block> bool wait(Ready ready, Block block, int timeoutMs = 10000)
  {
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
      if (timer.elapsed() > timeoutMs) {
        return false;
      }
      if (m_pump) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
      } else if (!block() && m_socket.state() == QLocalSocket::UnconnectedState && !ready()) {
        return ready();
      }
    }
    return true;
  }

  bool m_pump;
  QLocalSocket m_socket;
};
