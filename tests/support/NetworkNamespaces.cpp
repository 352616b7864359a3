#include "NetworkNamespaces.h"

#include "RunCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

NetworkNamespaces::NetworkNamespaces() : m_prefix(QStringLiteral("tvn%1").arg(::getpid())) {}

NetworkNamespaces::~NetworkNamespaces()
{
  if (m_originalNamespace >= 0) {
    ::setns(m_originalNamespace, CLONE_NEWNET);
    ::close(m_originalNamespace);
  }
  if (m_created) {
    run({QStringLiteral("netns"), QStringLiteral("delete"), name(QStringLiteral("a"))});
    run({QStringLiteral("netns"), QStringLiteral("delete"), name(QStringLiteral("b"))});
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

bool NetworkNamespaces::ip(const QString &side, const QStringList &arguments)
{
  return run(QStringList{QStringLiteral("-n"), name(side)} + arguments);
}

void NetworkNamespaces::removeStale()
{
  static const QRegularExpression ours(QStringLiteral("^tvn(\\d+)[ab]$"));
  const QStringList names = QDir(QStringLiteral("/run/netns")).entryList(QDir::Files | QDir::System);
  for (const QString &entry : names) {
    const auto match = ours.match(entry);
    if (match.hasMatch() && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(match.captured(1)))) {
      run({QStringLiteral("netns"), QStringLiteral("delete"), entry});
    }
  }
}

bool NetworkNamespaces::setUp(const QStringList &addressesA, const QStringList &addressesB)
{
  removeStale();
  const QString a = QStringLiteral("a");
  const QString b = QStringLiteral("b");
  if (!run({QStringLiteral("netns"), QStringLiteral("add"), name(a)})) {
    return false;
  }
  m_created = true;
  if (!run({QStringLiteral("netns"), QStringLiteral("add"), name(b)}) ||
      !ip(a, {QStringLiteral("link"), QStringLiteral("add"), link(a), QStringLiteral("type"),
              QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), link(b),
              QStringLiteral("netns"), name(b)})) {
    return false;
  }
  const QList<QPair<QString, QStringList>> sides = {{a, addressesA}, {b, addressesB}};
  for (const auto &[side, addresses] : sides) {
    for (const QString &address : addresses) {
      // No duplicate address detection: an IPv6 address is usable at once.
      QStringList add = {QStringLiteral("address"), QStringLiteral("add"), address, QStringLiteral("dev"),
                         link(side)};
      if (address.contains(QLatin1Char(':'))) {
        add.append(QStringLiteral("nodad"));
      }
      if (!ip(side, add)) {
        return false;
      }
    }
    if (!ip(side, {QStringLiteral("link"), QStringLiteral("set"), link(side), QStringLiteral("up")}) ||
        !ip(side,
            {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")})) {
      return false;
    }
  }
  return true;
}

bool NetworkNamespaces::enterA()
{
  if (m_originalNamespace < 0) {
    m_originalNamespace = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  }
  const QByteArray path = QStringLiteral("/run/netns/%1").arg(name(QStringLiteral("a"))).toLocal8Bit();
  const int target = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (m_originalNamespace < 0 || target < 0) {
    m_error = QStringLiteral("cannot open the namespaces");
    if (target >= 0) {
      ::close(target);
    }
    return false;
  }
  const bool entered = ::setns(target, CLONE_NEWNET) == 0;
  ::close(target);
  if (!entered) {
    m_error = QStringLiteral("setns failed");
  }
  return entered;
}

QStringList NetworkNamespaces::exec(const QString &side, const QStringList &command) const
{
  return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), name(side)} + command;
}
