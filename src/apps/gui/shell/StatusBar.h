#pragma once

#include "settings/CoreStates.h"

#include <QStatusBar>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QTimer;

// The main window's status bar: one line on what the core is doing (starting, waiting,
// connected, retrying, stopped), the clients of a running server, the countdown while a client
// waits to reconnect, an icon for the encryption of the current connection, a button that shows
// the local fingerprint and one that appears when a newer version is available. It keeps no
// state of the core: the main window feeds it. Main thread only.
class StatusBar : public QStatusBar
{
  Q_OBJECT

public:
  explicit StatusBar(QWidget *parent);

  // A client's connected line names the server address it connects to.
  void setStatus(brimlock::core::ConnectionState connection, brimlock::core::ProcessState process,
                 bool isServer, const QString &serverAddress);
  void setServerClients(const QStringList &clients);
  // Seconds until the client's next connection attempt; shown from the next countdown step.
  void setConnectionInterval(int seconds);

  bool securityIconVisible() const;
  void setSecurityIconVisible(bool visible);
  void setSecurityIcon(bool encrypted);
  void setSecurityLevel(const QString &level);
  void setBtnFingerprintVisible(bool visible);
  void updateFound(const QString &version);

  // For the window and its tests: the status line and its tool tip.
  QString statusText() const;
  QString statusToolTip() const;
  QString securityToolTip() const;
  bool isUpdateVisible() const;
  bool isCountingDown() const;

signals:
  void requestShowMyFingerprints();
  void requestUpdateVersion();

protected:
  void changeEvent(QEvent *event) override;

private:
  void updateText();
  void updateTimerLabel();

  QPushButton *m_btnFingerprint;
  QLabel *m_lblSecurityIcon;
  QLabel *m_lblStatus;
  QPushButton *m_btnUpdate;
  bool m_securityEnabled = false;
  QString m_securityLevel;
  int m_connectionInterval = -1;
  QTimer *m_countdownTimer;
};
