#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace brimlock::core::ipc {

// A local socket server that speaks the line protocol between the GUI and the core or the
// background service: UTF-8 lines ended by a line feed, each a command or report key, optionally
// followed by "=" and its argument (which may itself hold "=").
//
// A client greets with "hello=<version>"; only a client whose version equals this program's
// (ipcVersionText) is greeted. Reports go to greeted clients only; while none is connected they
// are queued (the newest per key, at most kMaxPendingMessages) and replayed, in order, to the
// next client that greets.
//
// The socket is reachable by the owning user only, and a connection from another user is
// refused. Lives on the main thread and runs from its Qt event loop; nothing here is locked.
class IpcServer : public QObject
{
  Q_OBJECT

public:
  static constexpr int kMaxPendingMessages = 64;
  // A client that sends more than this without a line feed is disconnected.
  static constexpr qsizetype kMaxLineLength = 64 * 1024;

  // label ("core" or "daemon") begins the server's log lines.
  IpcServer(QObject *parent, const QString &socketName, const QByteArray &label);
  ~IpcServer() override;

  // Opens the socket, replacing a socket file that nobody answers on. Failure is only logged:
  // the program runs on without IPC and reports are queued.
  void listen();
  bool isListening() const;
  // Clients connected now, greeted or not.
  int clientCount() const { return static_cast<int>(m_clients.size()); }

  // Sends "key=value" (the bare key for an empty value) to every greeted client, or queues it
  // when none is connected.
  void broadcastCommand(const QString &key, const QString &value);

  // The user whose connections are served: the user running this process unless set.
  void setAllowedUser(uid_t uid) { m_allowedUser = uid; }

signals:
  void logLevelChanged(const QString &logLevel);
  void configFileChanged(const QString &configFile);
  void startProcessRequested();
  void stopProcessRequested();
  void clearSettingsRequested();

protected:
  // A command other than "noop" and "hello" from a greeted client. parts holds the command and,
  // when the line had "=", everything after the first "=".
  virtual void processCommand(QLocalSocket *socket, const QString &command, const QStringList &parts) = 0;

  // Writes the message and a line feed; the caller flushes.
  void writeToClientSocket(QLocalSocket *socket, const QString &message) const;
  const char *label() const { return m_label.constData(); }

private:
  struct Client
  {
    bool greeted = false;
    QByteArray buffer; // bytes after the last line feed received
  };

  void handleNewConnection();
  void handleReadyRead(QLocalSocket *socket);
  void handleDisconnected(QLocalSocket *socket);
  void handleErrorOccurred(QLocalSocket *socket);
  void processMessage(QLocalSocket *socket, const QString &line);
  void greet(QLocalSocket *socket, const QString &version);
  void queueMessage(const QString &message);
  bool isAllowedPeer(QLocalSocket *socket) const;
  bool someoneAnswers() const;
  // Takes the socket out of the set and deletes it later; with close, closes it as well.
  void dropClient(QLocalSocket *socket, bool close);

  QLocalServer *m_server;
  QHash<QLocalSocket *, Client> m_clients;
  QString m_socketName;
  QStringList m_pending;
  QByteArray m_label;
  uid_t m_allowedUser;
};

} // namespace brimlock::core::ipc
