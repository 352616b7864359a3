#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

namespace brimlock::gui {

// This computer's usable IP addresses in a fixed order (IPv4 before IPv6, real interfaces before
// virtual ones, private addresses first), and, while monitoring, a poll that signals when the
// list changed. GUI main thread only.
class NetworkMonitor : public QObject
{
  Q_OBJECT

public:
  // What the ordering reads of one network interface.
  struct Interface
  {
    QString name; // the human-readable name
    QNetworkInterface::InterfaceFlags flags;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    QList<QHostAddress> addresses;
  };

  explicit NetworkMonitor(QObject *parent);

  // The addresses of the interfaces that are up and running, as text: loopback addresses left
  // out, link-local ones only of a real interface that has nothing else, each address once.
  static QStringList validAddresses();
  // The same for the given interfaces, in the order given.
  static QStringList orderedAddresses(const QList<Interface> &interfaces);
  static bool isVirtualInterface(const QString &name);
  // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 and fc00::/7.
  static bool isPrivateUse(const QHostAddress &address);

  // Refreshes at once, then every interval; nothing when already monitoring.
  void startMonitoring(int intervalMs);
  void stopMonitoring();
  bool isMonitoring() const { return m_isMonitoring; }

signals:
  void ipAddressesChanged(const QStringList &addresses);

private:
  void updateNetworkState();
  void setIpAddresses(const QStringList &addresses);

  QTimer *m_timer;
  QStringList m_ipAddresses;
  bool m_isMonitoring = false;
};

} // namespace brimlock::gui
