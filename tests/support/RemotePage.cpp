#include "support/RemotePage.h"

#include "support/PageScripts.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

namespace {

constexpr unsigned char kFinal = 0x80;
constexpr unsigned char kText = 0x1;
constexpr unsigned char kClose = 0x8;
constexpr unsigned char kPing = 0x9;
constexpr unsigned char kPong = 0xA;

// One HTTP GET on the port; the body, or empty.
QByteArray httpGet(int port, const QString &path, int timeoutMs)
{
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  if (!socket.waitForConnected(timeoutMs)) {
    return {};
  }
  socket.write(QStringLiteral("GET %1 HTTP/1.1\r\nHost: 127.0.0.1:%2\r\nConnection: close\r\n\r\n")
                   .arg(path)
                   .arg(port)
                   .toLatin1());
  QByteArray response;
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
    if (socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
      response += socket.readAll();
    }
  }
  response += socket.readAll();
  const qsizetype body = response.indexOf("\r\n\r\n");
  return body < 0 ? QByteArray() : response.mid(body + 4);
}

} // namespace

bool RemotePage::connect(int port, int timeoutMs)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    const QJsonArray targets =
        QJsonDocument::fromJson(httpGet(port, QStringLiteral("/json/list"), 5000)).array();
    for (const QJsonValue &target : targets) {
      const QJsonObject object = target.toObject();
      const QUrl socketUrl(object.value("webSocketDebuggerUrl").toString());
      if (object.value("type").toString() == QLatin1String("page") && socketUrl.isValid()) {
        return openWebSocket(port, socketUrl.path(), timeoutMs);
      }
    }
    QThread::msleep(100);
  }
  m_error = QStringLiteral("the program offered no page on port %1").arg(port);
  return false;
}

bool RemotePage::openWebSocket(int port, const QString &path, int timeoutMs)
{
  m_socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  if (!m_socket.waitForConnected(timeoutMs)) {
    m_error = QStringLiteral("cannot connect to the page: %1").arg(m_socket.errorString());
    return false;
  }
  QByteArray nonce(16, Qt::Uninitialized);
  for (char &byte : nonce) {
    byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
  }
  const QByteArray key = nonce.toBase64();
  m_socket.write(
      QStringLiteral("GET %1 HTTP/1.1\r\nHost: 127.0.0.1:%2\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: %3\r\nSec-WebSocket-Version: 13\r\n\r\n")
          .arg(path)
          .arg(port)
          .arg(QString::fromLatin1(key))
          .toLatin1());
  QByteArray response;
  QDeadlineTimer deadline(timeoutMs);
  while (!response.contains("\r\n\r\n") && !deadline.hasExpired()) {
    if (m_socket.bytesAvailable() == 0 &&
        !m_socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
      continue;
    }
    // Byte by byte: what follows the handshake belongs to the first frame.
    char byte = 0;
    while (!response.contains("\r\n\r\n") && m_socket.getChar(&byte)) {
      response.append(byte);
    }
  }
  const QByteArray accept =
      QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
          .toBase64();
  if (!response.startsWith("HTTP/1.1 101") || !response.contains(accept)) {
    m_error =
        QStringLiteral("the page refused the WebSocket: %1").arg(QString::fromLatin1(response.left(200)));
    return false;
  }
  return true;
}

bool RemotePage::sendText(const QByteArray &payload)
{
  return sendFrame(kText, payload);
}

bool RemotePage::sendFrame(unsigned char opcode, const QByteArray &payload)
{
  QByteArray frame;
  frame.append(static_cast<char>(kFinal | opcode));
  // A client masks every frame.
  const auto size = static_cast<quint64>(payload.size());
  if (size < 126) {
    frame.append(static_cast<char>(0x80 | size));
  } else if (size <= 0xFFFF) {
    frame.append(static_cast<char>(0x80 | 126));
    frame.append(static_cast<char>(size >> 8));
    frame.append(static_cast<char>(size));
  } else {
    frame.append(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.append(static_cast<char>(size >> shift));
    }
  }
  const quint32 maskWord = QRandomGenerator::global()->generate();
  const char mask[4] = {static_cast<char>(maskWord), static_cast<char>(maskWord >> 8),
                        static_cast<char>(maskWord >> 16), static_cast<char>(maskWord >> 24)};
  frame.append(mask, 4);
  for (qsizetype i = 0; i < payload.size(); ++i) {
    frame.append(static_cast<char>(payload[i] ^ mask[i % 4]));
  }
  m_socket.write(frame);
  return m_socket.waitForBytesWritten(10000) || m_socket.bytesToWrite() == 0;
}

bool RemotePage::readBytes(char *into, qint64 count, int timeoutMs)
{
  QDeadlineTimer deadline(timeoutMs);
  qint64 done = 0;
  while (done < count) {
    const qint64 got = m_socket.read(into + done, count - done);
    if (got < 0) {
      return false;
    }
    done += got;
    if (done < count && (deadline.hasExpired() || !m_socket.waitForReadyRead(static_cast<int>(
                                                      std::max<qint64>(deadline.remainingTime(), 1))))) {
      if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState) {
        return false;
      }
    }
  }
  return true;
}

QByteArray RemotePage::readMessage(int timeoutMs)
{
  QDeadlineTimer deadline(timeoutMs);
  QByteArray message;
  for (;;) {
    const int left = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
    unsigned char head[2];
    if (deadline.hasExpired() || !readBytes(reinterpret_cast<char *>(head), 2, left)) {
      return {};
    }
    quint64 size = head[1] & 0x7F;
    const int extra = size == 126 ? 2 : size == 127 ? 8 : 0;
    if (extra != 0) {
      unsigned char length[8];
      if (!readBytes(reinterpret_cast<char *>(length), extra, left)) {
        return {};
      }
      size = 0;
      for (int i = 0; i < extra; ++i) {
        size = size << 8 | length[i];
      }
    }
    // A server never masks; a mask would be a broken peer, read and ignored all the same.
    char mask[4] = {};
    const bool masked = (head[1] & 0x80) != 0;
    if (masked && !readBytes(mask, 4, left)) {
      return {};
    }
    QByteArray payload(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (!readBytes(payload.data(), static_cast<qint64>(size), left)) {
      return {};
    }
    if (masked) {
      for (qsizetype i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
      }
    }
    const unsigned char opcode = head[0] & 0x0F;
    if (opcode == kPing) {
      sendFrame(kPong, payload);
      continue;
    }
    if (opcode == kClose) {
      return {};
    }
    if (opcode == kPong) {
      continue;
    }
    message += payload;
    if ((head[0] & kFinal) != 0) {
      return message;
    }
  }
}

QVariant RemotePage::evaluate(const QString &script, int timeoutMs)
{
  const int id = m_nextId++;
  const QJsonObject request{
      {"id", id},
      {"method", "Runtime.evaluate"},
      {"params", QJsonObject{{"expression", script}, {"returnByValue", true}, {"awaitPromise", true}}}};
  if (!sendText(QJsonDocument(request).toJson(QJsonDocument::Compact))) {
    return {};
  }
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    const QByteArray message = readMessage(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    if (message.isEmpty()) {
      return {};
    }
    const QJsonObject reply = QJsonDocument::fromJson(message).object();
    if (reply.value("id").toInt() != id) {
      continue; // an event, or the late answer to an earlier script
    }
    const QJsonObject result = reply.value("result").toObject();
    if (result.contains("exceptionDetails")) {
      return {};
    }
    return result.value("result").toObject().value("value").toVariant();
  }
  return {};
}

bool RemotePage::waitUntil(const QString &script, int timeoutMs)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (evaluate(script, timeoutMs).toBool()) {
      return true;
    }
    QThread::msleep(50);
  }
  return false;
}

QString RemotePage::text()
{
  return evaluate(page_scripts::text()).toString();
}

bool RemotePage::shows(const QString &text, int timeoutMs)
{
  return waitUntil(page_scripts::shows(text), timeoutMs);
}

bool RemotePage::clickButton(const QString &label, int timeoutMs)
{
  return waitUntil(page_scripts::clickButton(label), timeoutMs);
}
