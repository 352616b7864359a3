#pragma once

#include "core/App.h"
#include "runtime/IArchMultithread.h"

#include <memory>
#include <optional>
#include <string>

class ClientListener;
class NetworkAddress;
class PrimaryClient;
class Server;

namespace brimlock::server {
class Config;
}

// The core program in server mode: reads the listen address and the computer
// name from the settings, loads the server layout from the server
// configuration file (and again on SIGHUP), opens the local computer, the
// server's own computer as a client, the client listener and the sharing
// server, and closes them in reverse order on suspend, reset and shutdown.
//
// Runs on the core thread; only the hang-up handler runs on the signal
// thread, and it only posts an event.
class ServerApp : public App
{
  Q_OBJECT

public:
  enum class ServerAppState { NotInitialized, Initialized, Started };

  // How long closing the server waits for its clients to leave.
  static constexpr double kCloseServerTimeout = 3.0;

  ServerApp(IEventQueue *events, const QString &processName);
  ~ServerApp() override;

  void parseArgs() override;
  void loadConfig() override;
  bool loadConfig(const QString &path) override;

  int start() override;
  int runInner(int (*startFunc)()) override;
  void startNode() override;
  int mainLoop() override;
  const char *daemonName() const override { return "tolvane-server"; }
  std::unique_ptr<brimlock::Computer> createComputer() override;

  bool initServer();
  bool startServer();
  void stopServer();
  void cleanupServer();

  ServerAppState state() const { return m_state; }

  // The reactions to the computer's suspend and resume events.
  void handleSuspend();
  void handleResume();

  // The hang-up signal: asks the core thread to reload the layout.
  static void reloadSignalHandler(IArchMultithread::ThreadSignal, void *);

private:
  void openServerComputer();
  void closeServerComputer();
  void openClientListener(const NetworkAddress &address);
  void closeClientListener();
  void openServer();
  void closeServer();
  // Hands the main loop a quit request that arrived while the server closed.
  void postPendingQuit();

  void reloadConfig();
  void forceReconnect();
  void resetServer();
  void handleClientConnected();

  // Reads the file into the layout given; false (with the reason logged)
  // when it cannot be opened or read. The layout changes only on success.
  bool readConfig(const QString &path, brimlock::server::Config &config) const;
  // The listen address of the settings takes the place of the layout's own.
  void applyListenAddress(brimlock::server::Config &config) const;

  bool m_suspended = false;
  std::unique_ptr<Server> m_server;
  ServerAppState m_state = ServerAppState::NotInitialized;
  std::unique_ptr<brimlock::Computer> m_serverComputer;
  std::unique_ptr<PrimaryClient> m_primaryClient;
  std::unique_ptr<ClientListener> m_listener;
  std::unique_ptr<NetworkAddress> m_listenAddress;
  std::string m_name;
  std::shared_ptr<brimlock::server::Config> m_config;
  std::optional<int> m_pendingQuit;
};
