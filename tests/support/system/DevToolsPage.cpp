#include "DevToolsPage.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The text as a script string literal.
QString literal(const QString &text)
{
  return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

int connectedSocket(const DevToolsPage::Opener &opener, int port)
{
  const int fd = opener();
  if (fd < 0) {
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const QByteArray &bytes)
{
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n =
        ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    sent += n;
  }
  return true;
}

// Reads what arrives within the time into the buffer; false on the end of the stream or an error.
bool readSome(int fd, QByteArray &buffer, const QDeadlineTimer &deadline)
{
  pollfd poller{fd, POLLIN, 0};
  const int ready = ::poll(&poller, 1, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
  if (ready <= 0) {
    return false;
  }
  char chunk[65536];
  const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) {
    return false;
  }
  buffer.append(chunk, n);
  return true;
}

// The headers and body of one HTTP answer on the socket.
bool readHttpAnswer(int fd, QByteArray &headers, QByteArray &body, const QDeadlineTimer &deadline,
                    bool withBody)
{
  QByteArray buffer;
  qsizetype end = -1;
  while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
    if (!readSome(fd, buffer, deadline)) {
      return false;
    }
  }
  headers = buffer.left(end);
  body = buffer.mid(end + 4);
  if (!withBody) {
    return true;
  }
  qsizetype length = -1;
  for (const QByteArray &line : headers.split('\n')) {
    if (line.toLower().startsWith("content-length:")) {
      length = line.mid(15).trimmed().toLongLong();
    }
  }
  while (length >= 0 ? body.size() < length : true) {
    if (!readSome(fd, body, deadline)) {
      return length < 0;
    }
  }
  return true;
}

} // namespace

DevToolsPage::~DevToolsPage()
{
  close();
}

void DevToolsPage::close()
{
  if (m_socket >= 0) {
    ::close(m_socket);
    m_socket = -1;
  }
  m_pending.clear();
}

bool DevToolsPage::attach(const Opener &opener, int port, int timeoutMs)
{
  const QDeadlineTimer deadline(timeoutMs);
  while (!connectTo(opener, port)) {
    if (deadline.hasExpired()) {
      return false;
    }
    QThread::msleep(100);
  }
  return true;
}

bool DevToolsPage::connectTo(const Opener &opener, int port)
{
  close();
  const QDeadlineTimer deadline(5000);
  const int lister = connectedSocket(opener, port);
  if (lister < 0) {
    m_error = QStringLiteral("no remote debugging port %1 to connect to").arg(port);
    return false;
  }
  QByteArray headers;
  QByteArray body;
  const bool listed = sendAll(lister, "GET /json/list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") &&
                      readHttpAnswer(lister, headers, body, deadline, true);
  ::close(lister);
  if (!listed) {
    m_error = QStringLiteral("the remote debugging port listed no pages");
    return false;
  }
  QString path;
  for (const QJsonValue &target : QJsonDocument::fromJson(body).array()) {
    const QJsonObject object = target.toObject();
    if (object.value("type").toString() == "page" && !object.value("url").toString().isEmpty() &&
        object.value("url").toString() != "about:blank") {
      const QString url = object.value("webSocketDebuggerUrl").toString();
      path = url.mid(url.indexOf('/', url.indexOf("//") + 2));
      break;
    }
  }
  if (path.isEmpty()) {
    m_error = QStringLiteral("the web engine shows no page yet");
    return false;
  }
  m_socket = connectedSocket(opener, port);
  if (m_socket < 0) {
    return false;
  }
  QByteArray key(16, '\0');
  for (char &c : key) {
    c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  }
  const QByteArray request = "GET " + path.toUtf8() +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: " +
                             key.toBase64() + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (!sendAll(m_socket, request) || !readHttpAnswer(m_socket, headers, m_pending, deadline, false) ||
      !headers.startsWith("HTTP/1.1 101")) {
    m_error = QStringLiteral("the page's debugging socket refused the upgrade: %1")
                  .arg(QString::fromUtf8(headers.left(200)));
    close();
    return false;
  }
  return true;
}

bool DevToolsPage::sendFrame(const QByteArray &payload)
{
  QByteArray frame;
  frame.append(char(0x81)); // a whole text message
  const qsizetype size = payload.size();
  if (size < 126) {
    frame.append(char(0x80 | size));
  } else if (size < 65536) {
    frame.append(char(0x80 | 126));
    frame.append(char(size >> 8));
    frame.append(char(size & 0xff));
  } else {
    frame.append(char(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.append(char((quint64(size) >> shift) & 0xff));
    }
  }
  // A client masks what it sends.
  const quint32 mask = QRandomGenerator::global()->generate();
  const char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
  frame.append(key, 4);
  for (qsizetype i = 0; i < size; ++i) {
    frame.append(char(payload[i] ^ key[i % 4]));
  }
  return sendAll(m_socket, frame);
}

bool DevToolsPage::readExactly(char *data, qsizetype size, int timeoutMs)
{
  const QDeadlineTimer deadline(timeoutMs);
  while (m_pending.size() < size) {
    if (!readSome(m_socket, m_pending, deadline)) {
      return false;
    }
  }
  std::copy(m_pending.constData(), m_pending.constData() + size, data);
  m_pending.remove(0, size);
  return true;
}

bool DevToolsPage::readMessage(QByteArray &message, int timeoutMs)
{
  message.clear();
  for (;;) {
    unsigned char head[2];
    if (!readExactly(reinterpret_cast<char *>(head), 2, timeoutMs)) {
      return false;
    }
    const int opcode = head[0] & 0x0f;
    quint64 size = head[1] & 0x7f;
    const int extra = size == 126 ? 2 : size == 127 ? 8 : 0;
    if (extra > 0) {
      unsigned char bytes[8];
      if (!readExactly(reinterpret_cast<char *>(bytes), extra, timeoutMs)) {
        return false;
      }
      size = 0;
      for (int i = 0; i < extra; ++i) {
        size = (size << 8) | bytes[i];
      }
    }
    char key[4] = {0, 0, 0, 0};
    const bool masked = (head[1] & 0x80) != 0;
    if (masked && !readExactly(key, 4, timeoutMs)) {
      return false;
    }
    if (size > (quint64(1) << 30)) {
      return false;
    }
    QByteArray payload(qsizetype(size), '\0');
    if (!readExactly(payload.data(), payload.size(), timeoutMs)) {
      return false;
    }
    if (masked) {
      for (qsizetype i = 0; i < payload.size(); ++i) {
        payload[i] = char(payload[i] ^ key[i % 4]);
      }
    }
    if (opcode == 0x8) {
      return false; // closed by the engine
    }
    if (opcode == 0x9 || opcode == 0xa) {
      continue; // pings are not answered: the engine does not send them to a quiet client
    }
    message += payload;
    if ((head[0] & 0x80) != 0) {
      return true;
    }
  }
}

QJsonValue DevToolsPage::evaluate(const QString &script, int timeoutMs)
{
  if (m_socket < 0) {
    return QJsonValue::Undefined;
  }
  const int id = m_nextId++;
  const QJsonObject command{
      {"id", id},
      {"method", "Runtime.evaluate"},
      {"params", QJsonObject{{"expression", script}, {"returnByValue", true}, {"awaitPromise", true}}}};
  if (!sendFrame(QJsonDocument(command).toJson(QJsonDocument::Compact))) {
    m_error = QStringLiteral("the page's debugging socket is closed");
    close();
    return QJsonValue::Undefined;
  }
  QByteArray message;
  while (readMessage(message, timeoutMs)) {
    const QJsonObject answer = QJsonDocument::fromJson(message).object();
    if (answer.value("id").toInt() != id) {
      continue;
    }
    const QJsonObject result = answer.value("result").toObject();
    if (result.contains("exceptionDetails") || answer.contains("error")) {
      m_error = QString::fromUtf8(message.left(400));
      return QJsonValue::Undefined;
    }
    return result.value("result").toObject().value("value");
  }
  m_error = QStringLiteral("no answer from the page within %1 ms").arg(timeoutMs);
  close();
  return QJsonValue::Undefined;
}

QString DevToolsPage::text()
{
  return evaluate(QStringLiteral("document.body === null ? '' : document.body.innerText")).toString();
}

namespace {

template <typename Condition> bool waitUntil(Condition condition, int timeoutMs)
{
  const QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QThread::msleep(50);
  }
  return true;
}

} // namespace

bool DevToolsPage::shows(const QString &text, int timeoutMs)
{
  const QString script =
      QStringLiteral("document.body !== null && document.body.innerText.includes(%1)").arg(literal(text));
  return waitUntil([&] { return evaluate(script).toBool(); }, timeoutMs);
}

bool DevToolsPage::click(const QString &label, int timeoutMs)
{
  const QString script = QStringLiteral("(() => { const label = %1;"
                                        " const button = [...document.querySelectorAll('button')].find((b) =>"
                                        "   !b.disabled && (b.textContent.trim() === label ||"
                                        "   b.getAttribute('aria-label') === label));"
                                        " if (!button) return false; button.click(); return true; })()")
                             .arg(literal(label));
  return waitUntil([&] { return evaluate(script).toBool(); }, timeoutMs);
}

bool DevToolsPage::fill(const QString &name, const QString &text, int timeoutMs)
{
  const QString script =
      QStringLiteral("(() => { const name = %1;"
                     " const field = [...document.querySelectorAll('input')].find((f) => !f.disabled &&"
                     "   (f.getAttribute('aria-label') === name ||"
                     "    [...(f.labels || [])].some((l) => l.textContent.trim() === name)));"
                     " if (!field) return false;"
                     " field.focus();"
                     " const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
                     " set.call(field, %2); field.dispatchEvent(new Event('input', { bubbles: true }));"
                     " return true; })()")
          .arg(literal(name), literal(text));
  return waitUntil([&] { return evaluate(script).toBool(); }, timeoutMs);
}

bool DevToolsPage::drag(const QString &from, const QString &onto, int timeoutMs)
{
  const QString script =
      QStringLiteral("(() => { const named = (n) => [...document.querySelectorAll('[draggable], "
                     "[aria-label]')].find((e) =>"
                     "   e.getAttribute('aria-label') === n || (!e.hasAttribute('aria-label') &&"
                     "   e.innerText.replace(/\\s+/g, ' ').trim() === n));"
                     " const from = named(%1); const onto = named(%2);"
                     " if (!from || !onto) return false;"
                     " const data = new DataTransfer();"
                     " const fire = (target, type) => target.dispatchEvent(new DragEvent(type,"
                     "   { bubbles: true, cancelable: true, dataTransfer: data }));"
                     " fire(from, 'dragstart'); fire(onto, 'dragenter'); fire(onto, 'dragover');"
                     " fire(onto, 'drop'); fire(from, 'dragend'); return true; })()")
          .arg(literal(from), literal(onto));
  return waitUntil([&] { return evaluate(script).toBool(); }, timeoutMs);
}
