#pragma once

// A Client connecting to the wire peer, which stands in for a server on
// loopback, with a recording back end behind its computer.

#include "ClientTestFixture.h"

#include "computer/Computer.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPSocketFactory.h"
#include "support/RecordingInjectionComputer.h"
#include "support/SettingsTlsPaths.h"
#include "support/WirePeerServer.h"

#include <memory>

// Helpers of the tests built on this fixture.
inline QString hex(const std::string &bytes)
{
  return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex());
}

// The client's hello reply: the word as received, version 1.minor, the name.
inline QString helloReply(int peer, const std::string &word, int minor, const std::string &name)
{
  std::string bytes = word;
  bytes += std::string{0, 1, 0, static_cast<char>(minor)};
  bytes += std::string{0, 0, 0, static_cast<char>(name.size())} + name;
  return QString("packet %1 %2 %3").arg(peer).arg(bytes.size()).arg(hex(bytes));
}

class ClientWirePeerTest : public ClientTestFixture
{
protected:
  void SetUp() override
  {
    ClientTestFixture::SetUp();
    m_server = std::make_unique<WirePeerServer>([this] { pumpOnce(); });
    m_port = m_server->listen();
    ASSERT_NE(m_port, 0);
    auto backEnd = std::make_unique<RecordingInjectionComputer>(&m_events);
    m_backEnd = backEnd.get();
    m_computer = std::make_unique<brimlock::Computer>(std::move(backEnd), &m_events);
    m_client = std::make_unique<Client>(
        &m_events, "laptop", NetworkAddress("127.0.0.1", m_port),
        std::make_unique<TCPSocketFactory>(&m_events, &m_multiplexer, settingsTlsPaths()), m_computer.get());
    recordClientEvents(m_computer->getEventTarget());
  }

  void TearDown() override
  {
    m_client.reset();
    m_computer.reset();
    m_server.reset();
    ClientTestFixture::TearDown();
  }

  // Connects and waits until the server has the connection as peer number n.
  void connectAs(int peer)
  {
    m_client->connect(0);
    ASSERT_FALSE(m_server->waitFor(QString("connected %1").arg(peer)).isEmpty());
  }

  // Greets from the server and waits for the client's reply.
  void hello(int peer, const std::string &word = "Quillet", int major = 1, int minor = 8)
  {
    m_server->command(QString("send %1 kMsgHello %2 %3 %4")
                          .arg(peer)
                          .arg(QString::fromStdString(word))
                          .arg(major)
                          .arg(minor));
  }

  void finishHandshake(int peer, const QString &options = "-")
  {
    m_server->command(QString("send %1 kMsgCResetOptions").arg(peer));
    m_server->command(QString("send %1 kMsgDSetOptions %2").arg(peer).arg(options));
    ASSERT_TRUE(pumpUntil([&] { return !m_clientEvents.empty(); }));
    ASSERT_EQ(m_clientEvents, std::vector<std::string>{"connected"});
    m_clientEvents.clear();
  }

  bool waitForClientEvent()
  {
    return pumpUntil([&] { return !m_clientEvents.empty(); });
  }

  SocketMultiplexer m_multiplexer;
  std::unique_ptr<WirePeerServer> m_server;
  int m_port = 0;
  RecordingInjectionComputer *m_backEnd = nullptr;
  std::unique_ptr<brimlock::Computer> m_computer;
  std::unique_ptr<Client> m_client;
};
