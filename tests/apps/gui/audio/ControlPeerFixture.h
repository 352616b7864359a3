#pragma once

// The control channel's test bench: the service runs in namespace A (the test's own thread is
// moved there), a scripted Python peer (control_peer.py, standard library only) in namespace
// B, joined by a veth pair: A is 10.77.0.1/24, B 10.77.0.2/24 and the further addresses
// 10.77.0.3 to .20 that tests use as separate hosts. Certificates are made with the openssl
// program in the test's folder.

#include "gui/audio/AudioControlService.h"
#include "settings/Settings.h"
#include "support/NetworkNamespaces.h"
#include "support/RunCommand.h"
#include "support/TemporarySettings.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

namespace control_test {

using brimlock::audio::AudioControlService;

inline const QString kTrustedKey = QStringLiteral("internalConfig/audio/trustedPeers");
inline const QString kServiceAddress = QStringLiteral("10.77.0.1");
inline const QString kPeerAddress = QStringLiteral("10.77.0.2");
// The peer's namespace also holds 10.77.0.3 up to this host.
constexpr int kLastPeerHost = 20;

// Runs the event loop until the condition holds or the time is up; the condition's last value.
inline bool pumpUntil(const std::function<bool()> &condition, int milliseconds = 10000)
{
  const QDeadlineTimer deadline(milliseconds);
  while (!condition()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Runs the event loop for a while (to show that something does not happen).
inline void pumpFor(int milliseconds)
{
  pumpUntil([] { return false; }, milliseconds);
}

// A key and a certificate in PEM files of their own, and the certificate's SHA-256 fingerprint.
struct Credentials
{
  QString key;
  QString certificate;
  QString combined; // key then certificate, as the program's own certificate file holds them
  QString fingerprint;
};

// The Python peer, started inside a namespace; events are read as they arrive.
class ControlPeer
{
public:
  ~ControlPeer()
  {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.write("{\"op\":\"quit\"}\n");
      m_process.closeWriteChannel();
      if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
      }
    }
  }

  bool start(const QString &program, const QStringList &arguments)
  {
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readEvents(); });
    m_process.start(program, arguments);
    return m_process.waitForStarted(10000);
  }

  void command(const QJsonObject &command)
  {
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
  }

  // Sends and waits until the peer has written it.
  void run(const QJsonObject &command)
  {
    this->command(command);
    const QJsonObject done = next(QStringLiteral("done"), command.value(QStringLiteral("conn")).toString());
    ASSERT_FALSE(done.isEmpty()) << "the peer did not finish " << QJsonDocument(command).toJson().constData()
                                 << stderrText().toStdString();
  }

  // Waits until the peer reads its commands (the interpreter has started), so that a time taken
  // afterwards is the service's alone.
  void waitUntilRunning() { run({{"op", "close"}, {"conn", "none"}}); }

  void open(const QString &conn, const QString &source = kPeerAddress)
  {
    run({{"op", "open"}, {"conn", conn}, {"source", source}});
  }
  // A plain TCP connection that sends nothing at all.
  void openSilent(const QString &conn, const QString &source = kPeerAddress)
  {
    run({{"op", "silent"}, {"conn", conn}, {"source", source}});
  }
  void sendLine(const QString &conn, const QString &text)
  {
    run({{"op", "send"}, {"conn", conn}, {"text", text}});
  }
  void sendHello(const QString &conn, const QString &name = QStringLiteral("peer"))
  {
    const QJsonObject hello{{"type", "hello"}, {"version", 1}, {"name", name}};
    sendLine(conn, QString::fromUtf8(QJsonDocument(hello).toJson(QJsonDocument::Compact)));
  }

  // The next event of that kind for the connection (removed from the queue), or an empty
  // object when none came in time. Events of other kinds stay queued.
  QJsonObject next(const QString &event, const QString &conn, int milliseconds = 10000)
  {
    QJsonObject found;
    pumpUntil(
        [&] {
          for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (it->value("event").toString() == event && it->value("conn").toString() == conn) {
              found = *it;
              m_events.erase(it);
              return true;
            }
          }
          return false;
        },
        milliseconds);
    return found;
  }

  bool closed(const QString &conn, int milliseconds = 10000)
  {
    return !next(QStringLiteral("closed"), conn, milliseconds).isEmpty();
  }

  // Like next(), but without running the event loop: nothing else of the test's thread (the
  // service) learns anything meanwhile.
  QJsonObject nextWithoutEventLoop(const QString &event, const QString &conn, int milliseconds = 10000)
  {
    const QDeadlineTimer deadline(milliseconds);
    while (true) {
      for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        if (it->value("event").toString() == event && it->value("conn").toString() == conn) {
          const QJsonObject found = *it;
          m_events.erase(it);
          return found;
        }
      }
      if (deadline.hasExpired()) {
        return {};
      }
      m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
      readEvents();
    }
  }

  QString stderrText() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
  void readEvents()
  {
    while (m_process.canReadLine()) {
      m_events.push_back(QJsonDocument::fromJson(m_process.readLine()).object());
    }
  }

  QProcess m_process;
  std::deque<QJsonObject> m_events;
};

class ControlChannelTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane-gui-audio-tests");
    ASSERT_TRUE(m_namespaces.ok()) << m_namespaces.error().toStdString();
    QStringList peerAddresses{kPeerAddress + "/24"};
    for (int host = 3; host <= kLastPeerHost; ++host) {
      peerAddresses.append(QStringLiteral("10.77.0.%1/24").arg(host));
    }
    ASSERT_TRUE(m_namespaces.link(
        {kServiceSide, QStringLiteral("tva"), {kServiceAddress + "/24", "2001:db8:77::1/64"}},
        {kPeerSide, QStringLiteral("tvb"), peerAddresses}))
        << m_namespaces.error().toStdString();
    ASSERT_TRUE(m_namespaces.enter(kServiceSide)) << m_namespaces.error().toStdString();
    m_serviceCredentials = credentials(QStringLiteral("service"));
    m_peerCredentials = credentials(QStringLiteral("peer"));
    service = std::make_unique<AudioControlService>();
    QObject::connect(service.get(), &AudioControlService::changed, [this] { ++changes; });
    QObject::connect(service.get(), &AudioControlService::message,
                     [this](const QString &peerId, const QJsonObject &message) {
                       messages.append({peerId, message});
                     });
    QObject::connect(service.get(), &AudioControlService::disconnected,
                     [this](const QString &peerId) { disconnections.append(peerId); });
  }

  void TearDown() override
  {
    // The peers and the service go before the namespaces.
    peers.clear();
    service.reset();
    m_settings.tearDown();
  }

  // Makes (once per name) a key and a self-signed certificate; "ec224" and "rsa1024" are
  // weak, "leaf" is signed by "ca" and its certificate file holds the chain of both.
  Credentials credentials(const QString &name)
  {
    Credentials made;
    made.key = m_settings.path(name + ".key");
    made.certificate = m_settings.path(name + ".crt");
    made.combined = m_settings.path(name + ".pem");
    if (!QFile::exists(made.certificate)) {
      QStringList newKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1")};
      if (name == QStringLiteral("ec224")) {
        newKey.last() = QStringLiteral("ec_paramgen_curve:secp224r1");
      } else if (name == QStringLiteral("rsa1024")) {
        newKey = QStringList{QStringLiteral("-newkey"), QStringLiteral("rsa:1024")};
      }
      const QStringList common = QStringList{QStringLiteral("-nodes"), QStringLiteral("-keyout"), made.key,
                                             QStringLiteral("-subj"), QStringLiteral("/CN=") + name};
      if (name == QStringLiteral("leaf")) {
        const Credentials ca = credentials(QStringLiteral("ca"));
        const QString request = m_settings.path(QStringLiteral("leaf.csr"));
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + newKey + common +
                QStringList{QStringLiteral("-out"), request});
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                 QStringLiteral("-CA"), ca.certificate, QStringLiteral("-CAkey"), ca.key,
                 QStringLiteral("-set_serial"), QStringLiteral("2"), QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-out"), made.certificate});
        append(made.certificate, ca.certificate);
      } else {
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-days"),
                            QStringLiteral("2")} +
                newKey + common + QStringList{QStringLiteral("-out"), made.certificate});
      }
      QFile::copy(made.key, made.combined);
      append(made.combined, made.certificate);
    }
    const auto certificates = QSslCertificate::fromPath(made.certificate);
    if (!certificates.isEmpty()) {
      made.fingerprint = QString::fromLatin1(certificates.first().digest(QCryptographicHash::Sha256).toHex());
    }
    return made;
  }

  // A Python peer in namespace B (or A) that connects to the service (or to another host and
  // port).
  ControlPeer &startPeer(const Credentials &credentials, int side = kPeerSide,
                         const QString &host = kServiceAddress, quint16 port = AudioControlService::kPort)
  {
    return launchPeer(side, credentials, {QStringLiteral("connect"), host}, port);
  }

  // A Python peer in namespace B that listens; it takes only certificates that the given one
  // signed (or is).
  ControlPeer &startListeningPeer(const Credentials &credentials, const QString &trustedCertificate)
  {
    ControlPeer &peer =
        launchPeer(kPeerSide, credentials,
                   {QStringLiteral("--ca"), trustedCertificate, QStringLiteral("listen"), kPeerAddress});
    EXPECT_FALSE(peer.next(QStringLiteral("listening"), QString()).isEmpty());
    return peer;
  }

  void trust(const QStringList &fingerprints) { Settings::setValue(kTrustedKey, fingerprints); }

  void listen() { ASSERT_EQ(service->listen(m_serviceCredentials.combined), QString()); }

  // A connection of the peer that the service trusts and that is ready on both ends.
  void openReady(ControlPeer &peer, const QString &conn, const QString &name = QStringLiteral("peer"))
  {
    const qsizetype before = service->peers().size();
    peer.open(conn);
    const QJsonObject hello = peer.next(QStringLiteral("line"), conn);
    ASSERT_FALSE(hello.isEmpty()) << "no hello from the service " << peer.stderrText().toStdString();
    peer.sendHello(conn, name);
    ASSERT_TRUE(pumpUntil([&] { return service->peers().size() == before + 1; }));
  }

  QVariantMap onlyPending()
  {
    const auto list = service->pending();
    return list.size() == 1 ? list.first().toMap() : QVariantMap();
  }

  TemporarySettings m_settings;
  // The service runs in the first namespace, the Python peers in the second.
  static constexpr int kServiceSide = 0;
  static constexpr int kPeerSide = 1;
  NetworkNamespaces m_namespaces{2};
  Credentials m_serviceCredentials;
  Credentials m_peerCredentials;
  std::vector<std::unique_ptr<ControlPeer>> peers;
  std::unique_ptr<AudioControlService> service;
  int changes = 0;
  QList<QPair<QString, QJsonObject>> messages;
  QStringList disconnections;

private:
  ControlPeer &launchPeer(int side, const Credentials &credentials, const QStringList &mode,
                          quint16 port = AudioControlService::kPort)
  {
    peers.push_back(std::make_unique<ControlPeer>());
    const QStringList command = QStringList{QStringLiteral("/usr/bin/python3"),
                                            QStringLiteral(CONTROL_PEER_SCRIPT),
                                            QStringLiteral("--cert"),
                                            credentials.certificate,
                                            QStringLiteral("--key"),
                                            credentials.key} +
                                mode + QStringList{QString::number(port)};
    const QStringList line = m_namespaces.execIn(side, command);
    EXPECT_TRUE(peers.back()->start(line.first(), line.mid(1)));
    return *peers.back();
  }

  void openssl(const QStringList &arguments)
  {
    const CommandResult result = runCommand(QStringLiteral("openssl"), arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  }

  static void append(const QString &path, const QString &other)
  {
    QFile source(other);
    QFile target(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(target.open(QIODevice::Append));
    target.write(source.readAll());
  }
};

} // namespace control_test
