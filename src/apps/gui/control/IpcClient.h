#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QLocalSocket;
class QTimer;

namespace brimlock::gui::ipc {

// The GUI's end of the line protocol of the core program's and the background service's local
// IPC servers: UTF-8 lines ended by a line feed, each a command optionally followed by "=" and an
// argument. A connection opens with the greeting "hello=<version>"; the server answers "hello"
// with its version, "versionMismatch" (the link is usable all the same) or "error".
//
// connectToServer makes up to kMaxAttempts attempts, kRetryDelayMs apart after each failure,
// then emits connectionFailed. A server that belongs to another user (neither this program's
// user nor the administrator) is refused, and a greeting left unanswered for the greeting
// time-out fails the connection. After the greeting every whole line goes to processCommand;
// bytes after the last line feed wait for the rest of their line, and are dropped when the
// connection ends. "bye" from the server ends the connection and emits serverShutdown.
//
// Lives on the GUI's main thread; everything runs from its event loop.
class IpcClient : public QObject
{
  Q_OBJECT

public:
  enum State { Unconnected, Connecting, Connected, Disconnecting };

  static constexpr int kMaxAttempts = 10;
  static constexpr int kRetryDelayMs = 500;
  static constexpr int kDefaultGreetingTimeoutMs = 10000;

  // label ("core" or "daemon") begins every log line of the client.
  IpcClient(QObject *parent, const QString &serverName, const QString &label);
  ~IpcClient() override;

  // Starts a fresh series of attempts; while one is under way only logs.
  void connectToServer();
  // Closes the connection and cancels a pending attempt; emits nothing.
  void disconnectFromServer();
  // Sends the message as one line when connected; otherwise logs and drops it.
  void sendMessage(const QString &message);

  State state() const { return m_state; }
  bool isConnected() const { return m_state == Connected; }

  // How long an accepted connection may wait for the answer to its greeting.
  void setGreetingTimeout(int milliseconds) { m_greetingTimeoutMs = milliseconds; }
  // The users whose server is trusted; by default this program's user and the administrator.
  void setAllowedUsers(const QList<uid_t> &users) { m_allowedUsers = users; }

signals:
  // The greeting was answered with "hello" and a version.
  void connected();
  // The attempts ran out, the server refused the greeting or did not answer it, the server
  // belongs to another user, or an established connection broke.
  void connectionFailed();
  // The server said "bye".
  void serverShutdown();
  // The server answered the greeting with "versionMismatch"; the link counts as connected.
  void versionMismatch();

protected:
  // One line after the greeting: parts is the line split at every "=", the command first.
  virtual void processCommand(const QString &command, const QStringList &parts);
  const QString &label() const { return m_label; }

private:
  void attemptConnection();
  void handleSocketConnected();
  void handleSocketError();
  void handleDisconnected();
  void handleReadyRead();
  void handleConnectionFailure();
  void handleHandshakeMessage(const QStringList &parts);
  void handleGreetingTimeout();
  // Disconnects and reports a link that cannot be used.
  void failConnection();
  bool isAllowedPeer() const;

  QLocalSocket *m_socket;
  State m_state = Unconnected;
  QString m_serverName;
  QByteArray m_buffer;
  int m_attempts = 0;
  QString m_label;
  QTimer *m_retryTimer;
  QTimer *m_greetingTimer;
  int m_greetingTimeoutMs = kDefaultGreetingTimeoutMs;
  QList<uid_t> m_allowedUsers;
};

} // namespace brimlock::gui::ipc
