#include "NetworkNamespaces.h"

#include "RunCommand.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("tvns");

// Namespaces whose making process is gone (a test that crashed) are deleted.
void deleteOrphans()
{
  const QRegularExpression pattern(QStringLiteral("^%1(\\d+)-\\d+$").arg(kPrefix));
  for (const QString &entry : QDir(QStringLiteral("/var/run/netns")).entryList(QDir::Files)) {
    const auto match = pattern.match(entry);
    if (match.hasMatch() && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(match.captured(1)))) {
      runCommand(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), entry});
    }
  }
}

} // namespace

NetworkNamespaces::NetworkNamespaces(int count)
{
  deleteOrphans();
  m_ok = true;
  for (int i = 0; i < count && m_ok; ++i) {
    const QString name = QStringLiteral("%1%2-%3").arg(kPrefix).arg(::getpid()).arg(i);
    m_ok = run({QStringLiteral("netns"), QStringLiteral("add"), name});
    if (m_ok) {
      m_names.append(name);
      m_ok =
          ip(i, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    }
  }
}

NetworkNamespaces::~NetworkNamespaces()
{
  leave();
  for (const QString &name : m_names) {
    run({QStringLiteral("netns"), QStringLiteral("delete"), name});
  }
}

bool NetworkNamespaces::run(const QStringList &arguments)
{
  const CommandResult result = runCommand(QStringLiteral("ip"), arguments);
  if (result.exitCode != 0) {
    m_error =
        QStringLiteral("ip %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(result.err));
    return false;
  }
  return true;
}

bool NetworkNamespaces::ip(int ns, const QStringList &arguments)
{
  return run(QStringList{QStringLiteral("-n"), name(ns)} + arguments);
}

bool NetworkNamespaces::link(const End &a, const End &b)
{
  if (!run({QStringLiteral("link"), QStringLiteral("add"), a.interface, QStringLiteral("netns"), name(a.ns),
            QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
            b.interface, QStringLiteral("netns"), name(b.ns)})) {
    return false;
  }
  for (const End *end : {&a, &b}) {
    if (!ip(end->ns, {QStringLiteral("link"), QStringLiteral("set"), end->interface,
                      QStringLiteral("addrgenmode"), QStringLiteral("none")})) {
      return false;
    }
    for (const QString &address : end->addresses) {
      if (!ip(end->ns, {QStringLiteral("address"), QStringLiteral("add"), address, QStringLiteral("dev"),
                        end->interface, QStringLiteral("nodad")})) {
        return false;
      }
    }
  }
  return ip(a.ns, {QStringLiteral("link"), QStringLiteral("set"), a.interface, QStringLiteral("up")}) &&
         ip(b.ns, {QStringLiteral("link"), QStringLiteral("set"), b.interface, QStringLiteral("up")}) &&
         waitUntilUp(a.ns, a.interface) && waitUntilUp(b.ns, b.interface);
}

// The kernel takes the carrier of a new link into account a moment later (up to a second): until
// then the link drops what is sent, and IPv6 is not yet running on it. Both happen together with
// the operational state turning "UP".
bool NetworkNamespaces::waitUntilUp(int ns, const QString &interface)
{
  const QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    const CommandResult result = runCommand(
        QStringLiteral("ip"), {QStringLiteral("-n"), name(ns), QStringLiteral("-o"), QStringLiteral("link"),
                               QStringLiteral("show"), QStringLiteral("dev"), interface});
    if (result.exitCode == 0 && result.out.contains(" state UP ")) {
      return true;
    }
    QThread::msleep(20);
  }
  m_error = QStringLiteral("%1 in %2 did not come up").arg(interface, name(ns));
  return false;
}

bool NetworkNamespaces::enter(int index)
{
  if (m_original < 0) {
    m_original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  }
  const QByteArray path = QStringLiteral("/var/run/netns/%1").arg(name(index)).toLocal8Bit();
  const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0 || m_original < 0) {
    m_error = QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(path));
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    return false;
  }
  const bool entered = ::setns(descriptor, CLONE_NEWNET) == 0;
  ::close(descriptor);
  if (!entered) {
    m_error = QStringLiteral("cannot enter %1").arg(name(index));
  }
  return entered;
}

void NetworkNamespaces::leave()
{
  if (m_original >= 0) {
    ::setns(m_original, CLONE_NEWNET);
    ::close(m_original);
    m_original = -1;
  }
}

bool NetworkNamespaces::runIn(int index, const std::function<void()> &work)
{
  const int back = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (back < 0) {
    return false;
  }
  const QByteArray path = QStringLiteral("/var/run/netns/%1").arg(name(index)).toLocal8Bit();
  const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  const bool entered = descriptor >= 0 && ::setns(descriptor, CLONE_NEWNET) == 0;
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  if (entered) {
    work();
    ::setns(back, CLONE_NEWNET);
  }
  ::close(back);
  return entered;
}

int NetworkNamespaces::interfaceIndex(int index, const QString &interface)
{
  int result = 0;
  runIn(index, [&] { result = static_cast<int>(::if_nametoindex(interface.toLocal8Bit().constData())); });
  return result;
}

QStringList NetworkNamespaces::execIn(int index, const QStringList &program) const
{
  return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), name(index)} +
         program;
}
