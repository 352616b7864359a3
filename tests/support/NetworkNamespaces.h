#pragma once

#include <QString>
#include <QStringList>

// Two network namespaces of the test's own, "A" and "B", joined by a veth pair (one end in
// each, up, with private addresses), loopback up in both. The names carry the process id, so
// tests running side by side never meet, and namespaces left by a test process that died are
// removed by the next one. Test traffic stays inside them.
//
// enterA moves the calling thread (the test's main thread, which runs the Qt event loop) into
// A: every socket and interface list it makes from then on is A's. The destructor moves it
// back and deletes both namespaces, also when the test failed. Needs root and iproute2.
class NetworkNamespaces
{
public:
  NetworkNamespaces();
  ~NetworkNamespaces();

  NetworkNamespaces(const NetworkNamespaces &) = delete;
  NetworkNamespaces &operator=(const NetworkNamespaces &) = delete;

  // Makes both namespaces and the link; addressesA and addressesB are given with their prefix
  // ("10.77.0.1/24"). False, with the reason in error(), when the machine cannot.
  bool setUp(const QStringList &addressesA, const QStringList &addressesB);
  bool enterA();
  // Runs "ip" with the arguments inside one namespace ("a" or "b"); true when it succeeded.
  bool ip(const QString &side, const QStringList &arguments);

  QString name(const QString &side) const { return m_prefix + side; }
  // The veth end of a side (its interface name).
  QString link(const QString &side) const { return m_prefix + side; }
  // The program and arguments that run a command inside a namespace.
  QStringList exec(const QString &side, const QStringList &command) const;
  QString error() const { return m_error; }

private:
  bool run(const QStringList &arguments);
  void removeStale();

  QString m_prefix;
  QString m_error;
  bool m_created = false;
  int m_originalNamespace = -1;
};
