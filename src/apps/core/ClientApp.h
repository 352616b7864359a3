#pragma once

#include "core/App.h"
#include "net/NetworkAddress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Client;
class Event;

// The core program in client mode: turns "client/remoteHost" into an ordered
// list of server addresses, opens the local computer for injecting input and
// keeps one Client connected. Every failed attempt, refusal or lost
// connection schedules a new attempt, walking through the addresses a server's
// name resolves to and through the servers in turn, with a fixed or growing
// delay. Reports "retryIn", "connectionState" and, after each failed attempt,
// "connectionFailed" (why, by the key name of brimlock::core::ConnectionFailure)
// to the GUI.
//
// Runs on the core thread; its handlers and timers run from the core event loop.
class ClientApp : public App
{
  Q_OBJECT

public:
  ClientApp(IEventQueue *events, const QString &processName);
  ~ClientApp() override;

  void parseArgs() override;
  // Client mode has no configuration file.
  void loadConfig() override {}
  bool loadConfig(const QString &) override { return false; }

  int start() override;
  int runInner(int (*startFunc)()) override { return startFunc(); }
  void startNode() override;
  int mainLoop() override;
  const char *daemonName() const override { return "tolvane-client"; }
  std::unique_ptr<brimlock::Computer> createComputer() override;

  // True when an attempt is under way or a new start is scheduled.
  bool startClient();
  void stopClient();
  // Seconds before the next attempt.
  double retryTime() const;
  // The delay for a count of complete passes without a connection.
  static double retryDelay(bool dynamicInterval, uint32_t retryCount);

  const std::vector<NetworkAddress> &serverAddresses() const { return m_serverAddresses; }
  size_t currentServerIndex() const { return m_serverIndex; }
  uint32_t retryCount() const { return m_retryCount; }

private:
  std::unique_ptr<Client> openClient(const std::string &name, const NetworkAddress &address,
                                     brimlock::Computer *computer);
  void closeClientComputer(std::unique_ptr<brimlock::Computer> computer);
  void scheduleClientRestart(double delay);
  void handleClientConnected();
  void handleClientFailed(const Event &event);
  void handleClientRefused(const Event &event);
  void handleClientDisconnected();
  void refused(const std::string &reason);
  void restart();

  std::unique_ptr<Client> m_client;
  std::unique_ptr<brimlock::Computer> m_clientComputer;
  std::vector<NetworkAddress> m_serverAddresses;
  size_t m_serverIndex = 0;
  size_t m_resolvedAddressIndex = 0;
  uint32_t m_retryCount = 0;
};
