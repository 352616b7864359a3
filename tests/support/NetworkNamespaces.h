#pragma once

// Network namespaces of a test's own, joined by veth pairs with private addresses, so that tests
// of code that refuses loopback or speaks multicast run on real interfaces while their traffic
// stays inside the namespaces. Needs root and iproute2 ("ip").
//
// The namespaces are named after the process ("tvns<pid>-<n>") and deleted by the destructor,
// which also runs when a test fails; namespaces left by a test process that died are deleted by
// the next one that makes namespaces.

#include <QString>
#include <QStringList>

#include <functional>

class NetworkNamespaces
{
public:
  // Makes `count` empty namespaces (their loopback interfaces up). ok() tells whether it worked.
  explicit NetworkNamespaces(int count);
  ~NetworkNamespaces();
  NetworkNamespaces(const NetworkNamespaces &) = delete;
  NetworkNamespaces &operator=(const NetworkNamespaces &) = delete;

  bool ok() const { return m_ok; }
  // Why the last step failed.
  QString error() const { return m_error; }
  QString name(int index) const { return m_names.value(index); }

  // One end of a veth link.
  struct End
  {
    int ns = 0;
    QString interface;
    // With prefix ("10.77.0.1/24"), each added with "nodad"; the kernel adds no address of its own
    // (no automatic IPv6 link-local address).
    QStringList addresses;
  };
  // Joins two namespaces by a veth pair, gives each end its addresses and sets both up.
  bool link(const End &a, const End &b);
  // Runs "ip -n <namespace> <arguments>".
  bool ip(int ns, const QStringList &arguments);

  // Moves the calling thread into namespace `index`; sockets it opens from now on belong there.
  bool enter(int index);
  // Back to the namespace the thread was in before the first enter().
  void leave();
  // Runs `work` on the calling thread inside namespace `index`, then returns to where it was.
  bool runIn(int index, const std::function<void()> &work);

  // The interface index of `interface` inside namespace `index`, or 0.
  int interfaceIndex(int index, const QString &interface);

  // The program and arguments that run `program` inside namespace `index` ("ip netns exec").
  QStringList execIn(int index, const QStringList &program) const;

private:
  bool run(const QStringList &arguments);
  bool waitUntilUp(int ns, const QString &interface);

  QStringList m_names;
  int m_original = -1;
  bool m_ok = false;
  QString m_error;
};
