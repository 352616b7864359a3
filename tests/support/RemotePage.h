#pragma once

// The workspace page of a running program (Tolvane), driven from outside through its web
// engine's remote debugging port, as the web view tests drive a page in-process: the program is
// started with QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:<port>, and scripts (support/PageScripts.h)
// run in its page over the DevTools protocol on a WebSocket. Blocking; for one thread.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTcpSocket>
#include <QVariant>

class RemotePage
{
public:
  // Connects to the program's first page once it offers one (waiting up to timeoutMs);
  // false, with error() saying why, when none came.
  bool connect(int port, int timeoutMs = 60000);
  const QString &error() const { return m_error; }

  // The script's value (an expression; a promise is waited for), invalid when it failed or did
  // not answer within the time.
  QVariant evaluate(const QString &script, int timeoutMs = 30000);
  // The script's value once it is true, waited for; false when the time ran out.
  bool waitUntil(const QString &script, int timeoutMs = 30000);

  // The page's visible text now.
  QString text();
  bool shows(const QString &text, int timeoutMs = 30000);
  bool clickButton(const QString &label, int timeoutMs = 30000);

private:
  bool openWebSocket(int port, const QString &path, int timeoutMs);
  bool sendText(const QByteArray &payload);
  bool sendFrame(unsigned char opcode, const QByteArray &payload);
  // The next text message, or an empty one when the time ran out or the connection ended.
  QByteArray readMessage(int timeoutMs);
  bool readBytes(char *into, qint64 count, int timeoutMs);

  QTcpSocket m_socket;
  QString m_error;
  int m_nextId = 1;
};
