#pragma once

#include <QObject>
#include <QSharedMemory>
#include <QString>

class QLocalServer;

namespace brimlock::gui {

// The single-instance key: the name of the shared-memory segment that the running GUI holds
// and of the local server on which it listens for a second start.
QString guiInstanceKey();

// Tells whether another GUI program of this user runs, by a one-byte shared-memory segment that
// the running instance holds until it ends. The key file lives in the temporary folder.
// Main thread only.
class SingleInstanceGuard
{
public:
  enum class Outcome {
    // This process holds the segment.
    Running,
    // Another process holds it.
    AlreadyRunning,
    // The segment could not be made for another reason (logged): nothing tells that another
    // instance runs, so this one goes on without the guard.
    Unguarded,
  };

  explicit SingleInstanceGuard(const QString &key);

  // Takes the segment; a segment left behind by an instance that died is cleaned up first.
  Outcome acquire();

private:
  QSharedMemory m_memory;
};

// The second start's side: connects to the running instance's local server, which brings that
// instance to the front; false when no connection was made within the time.
bool wakeRunningInstance(const QString &name, int timeoutMs);

// The running instance's side: a local server, for this user only, that announces every
// connection of a second start by wakeRequested. A failure to listen is logged and leaves the
// program without wake-ups.
class InstanceServer : public QObject
{
  Q_OBJECT

public:
  InstanceServer(const QString &name, QObject *parent);

  bool isListening() const;

signals:
  void wakeRequested();

private:
  QLocalServer *m_server;
};

} // namespace brimlock::gui
