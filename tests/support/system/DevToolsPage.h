#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <functional>

// A web page of a running program, driven over its web engine's remote debugging protocol (HTTP
// for the list of pages, then a WebSocket carrying JSON commands) as a person drives it: reading
// its text, pressing its buttons, typing into its fields. The engine listens on a loopback port
// inside the program's network namespace, so the connection is made there.
class DevToolsPage
{
public:
  // Opens a socket inside the program's network namespace (runs the function there).
  using Opener = std::function<int()>;

  DevToolsPage() = default;
  ~DevToolsPage();
  DevToolsPage(const DevToolsPage &) = delete;
  DevToolsPage &operator=(const DevToolsPage &) = delete;

  // Attaches to the engine's first page once it lists one, waiting at most the time; false
  // (with the reason in error()) when none came.
  bool attach(const Opener &opener, int port, int timeoutMs);
  // The value of the script's last expression (promises awaited); undefined when the script
  // failed or no answer came in time.
  QJsonValue evaluate(const QString &script, int timeoutMs = 10000);

  // The page's visible text now.
  QString text();
  // Whether the visible text holds the text, waited for.
  bool shows(const QString &text, int timeoutMs);
  // Clicks the enabled button whose text or accessible name is the label, once one shows.
  bool click(const QString &label, int timeoutMs);
  // Types the text into the field named by its accessible name or its label's text, as a
  // person typing would: the page's own input handlers see the change.
  bool fill(const QString &name, const QString &text, int timeoutMs);
  // Drags the element of that accessible name (its label, else the text it shows) onto the one of
  // the other, with the page's own drag and drop handlers seeing the moves.
  bool drag(const QString &from, const QString &onto, int timeoutMs);

  const QString &error() const { return m_error; }

private:
  bool connectTo(const Opener &opener, int port);
  bool sendFrame(const QByteArray &payload);
  // One whole message (continuation frames joined); empty with the socket closed on failure.
  bool readMessage(QByteArray &message, int timeoutMs);
  bool readExactly(char *data, qsizetype size, int timeoutMs);
  void close();

  int m_socket = -1;
  int m_nextId = 1;
  QByteArray m_pending;
  QString m_error;
};
