// The server's computers: adoption and refusal, closing, reports to the GUI,
// layouts and options.
#include "ServerHarness.h"

#include "protocol/OptionTypes.h"
#include "runtime/BrimlockException.h"

#include <gtest/gtest.h>

using brimlock::EventTypes;
using brimlock::server::Direction;
namespace opt = brimlock::server;

namespace {

using Calls = std::vector<std::string>;
using Reports = std::vector<std::string>;

class ServerClients : public ServerHarness
{
};

TEST_F(ServerClients, ClientsAreAdoptedByTheirLayoutNamesAndReported)
{
  declare("alpha", {"laptop"});
  declare("beta");
  startServer();
  takeReports();

  connect("LAPTOP");
  connect("beta");

  std::vector<std::string> names;
  m_server->getClients(names);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "s"}));
  EXPECT_EQ(takeReports(), (Reports{"connectionState=Connected", "connectedClients=alpha",
                                    "connectionState=Connected", "connectedClients=alpha,beta"}));
}

TEST_F(ServerClients, AnUnknownNameIsRefusedAndReportedAsSent)
{
  startServer();
  takeReports();
  bool deleted = false;
  auto *stranger = new SimulatedClient("Stranger");
  stranger->m_deleted = &deleted;
  m_server->adoptClient(std::unique_ptr<BaseClientProxy>(stranger));

  EXPECT_EQ(takeReports(), (Reports{"unrecognisedClient=Stranger"}));
  EXPECT_EQ(m_events.timerCount(), 1u) << "the forced-close timer";

  disconnected(stranger);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(m_events.timerCount(), 0u);
  EXPECT_EQ(takeReports(), (Reports{"connectionState=Listening", "connectedClients="}));
}

TEST_F(ServerClients, ASecondClientOfTheSameComputerIsRefused)
{
  declare("alpha", {"laptop"});
  startServer();
  SimulatedClient *first = connect("alpha");
  takeReports();
  auto *second = new SimulatedClient("Laptop");
  m_server->adoptClient(std::unique_ptr<BaseClientProxy>(second));

  std::vector<std::string> names;
  m_server->getClients(names);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "s"}));
  EXPECT_EQ(takeReports(), Reports{}) << "the refused client was never listed";
  disconnected(second);
  EXPECT_EQ(takeReports(), (Reports{"connectionState=Connected", "connectedClients=alpha"}));
  EXPECT_EQ(first->takeCalls(), Calls{});
}

TEST_F(ServerClients, DisconnectionsUpdateTheReports)
{
  declare("a");
  declare("b");
  startServer();
  SimulatedClient *a = connect("a");
  SimulatedClient *b = connect("b");
  takeReports();

  disconnected(a);
  EXPECT_EQ(takeReports(), (Reports{"connectionState=Connected", "connectedClients=b"}));
  disconnected(b);
  EXPECT_EQ(takeReports(), (Reports{"connectionState=Listening", "connectedClients="}));
}

TEST_F(ServerClients, AReloadWithoutAClientClosesItAndReportsAtOnce)
{
  declare("a");
  declare("b");
  link("s", Direction::Right, "b");
  startServer();
  connect("a");
  SimulatedClient *b = connect("b");
  moveOnServer(1919, 540);
  ASSERT_EQ(activeName(), "b");
  takeReports();
  m_platform->takeCalls();

  brimlock::server::Config reloaded(&m_events);
  reloaded.addComputer("s");
  reloaded.addComputer("a");
  m_config = reloaded;
  ASSERT_TRUE(m_server->setConfig(m_config));

  EXPECT_EQ(activeName(), "s") << "the cursor jumps home at once";
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"warp 960,540", "enter"}));
  EXPECT_EQ(takeReports(), (Reports{"connectionState=Connected", "connectedClients=a"}))
      << "a client that ignores the goodbye must not stay listed";

  // It never closes its connection: forced close after the timeout.
  bool deleted = false;
  b->m_deleted = &deleted;
  m_events.fire(m_events.findTimer(Server::kCloseTimeout));
  EXPECT_TRUE(deleted);
}

TEST_F(ServerClients, ALayoutWithoutTheOwnComputerIsRefused)
{
  declare("a");
  startServer();
  connect("a");
  brimlock::server::Config other(&m_events);
  other.addComputer("a");
  EXPECT_FALSE(m_server->setConfig(other));
  std::vector<std::string> names;
  m_server->getClients(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "s"}));
}

TEST_F(ServerClients, OptionsGoToEachClientAfterAReset)
{
  setComputerValue(Settings::Computer::HalfDuplexCapsLock, "a", true);
  declare("a");
  option(opt::kOptionHeartbeat, 5000);
  startServer();
  auto *a = new SimulatedClient("a");
  m_server->adoptClient(std::unique_ptr<BaseClientProxy>(a));

  const Calls calls = a->takeCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "resetOptions");
  EXPECT_EQ(calls[1], "setOptions");
  const std::vector<uint32_t> &options = a->m_options;
  auto position = [&options](uint32_t code) {
    for (std::size_t i = 0; i + 1 < options.size(); i += 2) {
      if (options[i] == code) {
        return i;
      }
    }
    return options.size();
  };
  ASSERT_LT(position(opt::kOptionHalfDuplexCapsLock), options.size());
  EXPECT_EQ(options[position(opt::kOptionHalfDuplexCapsLock) + 1], 1u);
  EXPECT_LT(position(opt::kOptionHalfDuplexCapsLock), position(opt::kOptionHeartbeat)) << "own options first";
  EXPECT_EQ(options[options.size() - 2], opt::kOptionHeartbeat) << "global options last";
  EXPECT_EQ(options.back(), 5000u);
}

TEST_F(ServerClients, TheConnectionIsAnnouncedToTheHotkeyRules)
{
  declare("a");
  startServer();
  std::string announced;
  m_events.addHandler(EventTypes::ServerComputerConnected, m_platform, [&announced](const Event &event) {
    announced = *static_cast<const std::string *>(event.getData());
  });
  auto *a = new SimulatedClient("A");
  m_server->adoptClient(std::unique_ptr<BaseClientProxy>(a));
  // The input filter moved its handler away when the test took the target.
  m_events.dispatchAll();
  EXPECT_EQ(announced, "a");
}

TEST_F(ServerClients, DisconnectWithoutClientsPostsDisconnectedAtOnce)
{
  startServer();
  bool disconnected = false;
  m_events.addHandler(EventTypes::ServerDisconnected, m_server.get(),
                      [&disconnected](const Event &) { disconnected = true; });
  m_server->disconnect();
  m_events.dispatchAll();
  EXPECT_TRUE(disconnected);
}

TEST_F(ServerClients, DisconnectEndsWhenTheLastClientIsGone)
{
  declare("a");
  startServer();
  SimulatedClient *a = connect("a");
  bool disconnected = false;
  m_events.addHandler(EventTypes::ServerDisconnected, m_server.get(),
                      [&disconnected](const Event &) { disconnected = true; });
  m_server->disconnect();
  m_events.dispatchAll();
  EXPECT_FALSE(disconnected);
  this->disconnected(a);
  EXPECT_TRUE(disconnected);
}

TEST_F(ServerClients, AnInvalidProtocolSettingStopsTheStart)
{
  Settings::setValue(Settings::Server::Protocol, QStringLiteral("nonsense"));
  m_primary = std::make_unique<PrimaryClient>("s", m_computer.get());
  EXPECT_THROW(Server(m_config, m_primary.get(), m_computer.get(), &m_events), InvalidProtocolException);
}

TEST_F(ServerClients, TheProtocolWordFollowsTheSetting)
{
  Settings::setValue(Settings::Server::Protocol, QStringLiteral("HALVERN"));
  startServer();
  EXPECT_EQ(m_server->protocolString(), "Halvern");
  Settings::setValue(Settings::Server::Protocol, QStringLiteral("broken"));
  m_server->setConfig(m_config);
  EXPECT_EQ(m_server->protocolString(), "Halvern") << "a later bad value keeps the dialect";
}

TEST_F(ServerClients, TheClipboardLimitDefaultsToThreeMebibytes)
{
  startServer();
  EXPECT_EQ(m_server->getMaximumClipboardSizeBytes(), 3072u * 1024u);
}

TEST_F(ServerClients, ASwitchDelayKeepsItsValueWhenALayoutLacksIt)
{
  declare("b");
  link("s", Direction::Right, "b");
  option(opt::kOptionComputerSwitchDelay, 250);
  startServer();
  connect("b");
  brimlock::server::Config reloaded(m_config);
  reloaded = brimlock::server::Config(&m_events);
  reloaded.addComputer("s");
  reloaded.addComputer("b");
  ASSERT_TRUE(reloaded.connect("s", Direction::Right, 0, 1, "b", 0, 1));
  m_config = reloaded;
  ASSERT_TRUE(m_server->setConfig(m_config));
  moveOnServer(1919, 540);
  EXPECT_NE(m_events.findTimer(0.25), nullptr);
}

} // namespace
