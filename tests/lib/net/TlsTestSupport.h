#pragma once

#include "FingerprintSamples.h"
#include "LogCapture.h"
#include "NetTestSupport.h"
#include "net/Fingerprint.h"
#include "net/FingerprintDatabase.h"
#include "net/PrivateFile.h"
#include "net/SecureListenSocket.h"
#include "net/SecureSocket.h"
#include "net/SecureUtils.h"
#include "settings/Settings.h"
#include "support/IpcRecorder.h"
#include "support/QtPrinters.h"
#include "support/TemporarySettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/pem.h>

#include <memory>
#include <mutex>
#include <vector>

// The settings of the test process live in a temporary folder (never the user's own), with one
// certificate shared by both ends of every connection: "security/certificate" names it, and the
// trusted-servers and trusted-clients files decide whether each end trusts the other.
class TlsFiles
{
public:
  static TlsFiles &instance()
  {
    static TlsFiles files;
    return files;
  }

  QString pem() const { return m_settings.path(QStringLiteral("tls/tolvane.pem")); }
  QString otherPem() const { return m_settings.path(QStringLiteral("other.pem")); }
  QString path(const QString &name) const { return m_settings.path(name); }
  const Fingerprint &fingerprint() const { return m_fingerprint; }

private:
  TlsFiles()
  {
    m_settings.setUpDefaultLocations("tolvane_net_tests");

    brimlock::makePrivateDir(m_settings.path(QStringLiteral("tls")));
    brimlock::generatePemSelfSignedCert(pem(), 2048);
    brimlock::generatePemSelfSignedCert(otherPem(), 2048);
    FILE *f = fopen(QFile::encodeName(pem()).constData(), "r");
    X509 *certificate = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    m_fingerprint = brimlock::sslCertFingerprint(certificate, QCryptographicHash::Sha256);
    X509_free(certificate);
  }

  TemporarySettings m_settings;
  Fingerprint m_fingerprint;
};

// A TLS listening socket that tells its port.
class TestSecureListenSocket : public SecureListenSocket
{
public:
  using SecureListenSocket::SecureListenSocket;

  int port() const
  {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    getsockname(getSocket()->m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
    return ntohs(addr.sin_port);
  }
};

enum class Trust {
  Listed,    // the peer's fingerprint is in the file
  NotListed, // the file lists other fingerprints only
  NoFile,    // the file does not exist
};

// NetTest with TLS settings and captures of the log (at DEBUG) and of the messages to the GUI.
// Listeners accept on the loop's thread, as the server does on the core thread, so every accepted
// socket is watched before its first event.
class TlsTest : public NetTest
{
protected:
  TlsTest()
  {
    TlsFiles::instance();
    Settings::setValue(Settings::Security::Certificate, TlsFiles::instance().pem());
    LogCapture::setFilter(LogLevel::Level::Debug);
  }

  // Stops accepting before the listeners and the accepted sockets go.
  ~TlsTest() override
  {
    std::vector<std::unique_ptr<IDataSocket>> sockets;
    {
      std::lock_guard lock(m_accept->m_mutex);
      m_accept->m_open = false;
      sockets.swap(m_accept->m_sockets);
    }
    for (const auto &listener : m_listeners) {
      m_events.removeHandler(brimlock::EventTypes::ListenSocketConnecting, listener->getEventTarget());
    }
  }

  // Writes both trusted-fingerprint files for the state given.
  static void trust(Trust state)
  {
    for (const QString &path : {Settings::tlsTrustedServersDb(), Settings::tlsTrustedClientsDb()}) {
      QFile::remove(path);
      if (state == Trust::NoFile) {
        continue;
      }
      FingerprintDatabase db;
      db.addTrusted(sha256Of('\x42'));
      if (state == Trust::Listed) {
        db.addTrusted(TlsFiles::instance().fingerprint());
      }
      ASSERT_TRUE(db.write(path));
    }
  }

  static QString fingerprintText()
  {
    return brimlock::formatSSLFingerprint(TlsFiles::instance().fingerprint().digest, false);
  }

  // A listener on a free loopback port that accepts every connection; returns its port.
  int listenSecure(SecurityLevel level)
  {
    auto listener = std::make_unique<TestSecureListenSocket>(&m_events, &m_multiplexer,
                                                             IArchNetwork::AddressFamily::INet, level);
    listener->bind(loopback(0));
    const int port = listener->port();
    acceptOnLoop(*listener);
    m_listeners.push_back(std::move(listener));
    return port;
  }

  int listenPlain()
  {
    auto listener = listen();
    const int port = listener->port();
    acceptOnLoop(*listener);
    m_listeners.push_back(std::move(listener));
    return port;
  }

  // PlainText gives a TCP listener, any other level a TLS one.
  int listenAt(SecurityLevel level)
  {
    return level == SecurityLevel::PlainText ? listenPlain() : listenSecure(level);
  }

  // A client at the level the client application uses with TLS on, connecting to the port.
  std::unique_ptr<SecureSocket> secureClient(int port)
  {
    auto client = std::make_unique<SecureSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet,
                                                 SecurityLevel::PeerAuth);
    client->initSsl(false);
    m_recorder.watch(client->getEventTarget());
    client->connect(loopback(port));
    return client;
  }

  std::unique_ptr<TCPSocket> plainClient(int port)
  {
    auto client = std::make_unique<TCPSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
    m_recorder.watch(client->getEventTarget());
    client->connect(loopback(port));
    return client;
  }

  // The n-th socket accepted (from 0), waiting for it; null when none came.
  IDataSocket *accepted(size_t n = 0)
  {
    IDataSocket *socket = nullptr;
    eventually([&] {
      std::lock_guard lock(m_accept->m_mutex);
      socket = n < m_accept->m_sockets.size() ? m_accept->m_sockets[n].get() : nullptr;
      return socket != nullptr;
    });
    return socket;
  }

  size_t acceptedCount() const
  {
    std::lock_guard lock(m_accept->m_mutex);
    return m_accept->m_sockets.size();
  }

  // Reads exactly n bytes, waiting for them; fewer when they do not come in time.
  static QByteArray readExactly(IDataSocket &socket, uint32_t n, double seconds = 60.0)
  {
    eventually([&] { return socket.getSize() >= n; }, seconds);
    QByteArray data(static_cast<qsizetype>(std::min(n, socket.getSize())), '\0');
    socket.read(data.data(), static_cast<uint32_t>(data.size()));
    return data;
  }

  LogCapture m_capture;
  IpcRecorder m_ipc;

private:
  struct Accepted
  {
    std::mutex m_mutex;
    bool m_open = true;
    std::vector<std::unique_ptr<IDataSocket>> m_sockets;
  };

  template <class Listener> void acceptOnLoop(Listener &listener)
  {
    m_events.addHandler(brimlock::EventTypes::ListenSocketConnecting, listener.getEventTarget(),
                        [this, &listener, state = m_accept](const Event &) {
                          std::lock_guard lock(state->m_mutex);
                          if (!state->m_open) {
                            return;
                          }
                          if (auto socket = listener.accept()) {
                            m_recorder.watch(socket->getEventTarget());
                            state->m_sockets.push_back(std::move(socket));
                          }
                        });
  }

  std::shared_ptr<Accepted> m_accept = std::make_shared<Accepted>();
  std::vector<std::unique_ptr<IListenSocket>> m_listeners;
};
