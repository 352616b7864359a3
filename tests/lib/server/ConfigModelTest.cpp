// The server layout model: names and aliases, links and neighbour queries, options.
#include "server/Config.h"

#include "ServerSettings.h"
#include "support/ManualEventQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using brimlock::server::Config;
using brimlock::server::Direction;

namespace {

class ConfigModel : public ServerSettings
{
protected:
  ManualEventQueue m_events;
};

TEST_F(ConfigModel, NamesAreCaselessAndKeepTheirFirstSpelling)
{
  addComputer("Desk", {"workstation", "DESK2"});
  Config config(&m_events);

  ASSERT_TRUE(config.addComputer("Desk"));
  EXPECT_FALSE(config.addComputer("desk")) << "a second computer of the same name in another case";
  EXPECT_FALSE(config.addComputer("WORKSTATION")) << "a computer named like an alias";
  EXPECT_TRUE(config.addComputer("laptop"));

  EXPECT_TRUE(config.isComputer("workstation"));
  EXPECT_TRUE(config.isComputer("desk2"));
  EXPECT_EQ(config.getCanonicalName("Workstation"), "Desk");
  EXPECT_EQ(config.getCanonicalName("DESK"), "Desk");
  EXPECT_EQ(config.getCanonicalName("nobody"), "");

  EXPECT_TRUE(config.isCanonicalName("DESK"));
  EXPECT_FALSE(config.isCanonicalName("workstation"));
  EXPECT_FALSE(config.isCanonicalName(""));
  EXPECT_FALSE(config.isCanonicalName("nobody"));

  EXPECT_FALSE(config.addAlias("laptop", "desk2")) << "an alias that is already taken";
  EXPECT_FALSE(config.addAlias("nobody", "x"));
  EXPECT_TRUE(config.addAlias("laptop", "notebook"));
  EXPECT_EQ(config.getCanonicalName("NOTEBOOK"), "laptop");

  std::vector<std::string> names;
  for (auto it = config.begin(); it != config.end(); ++it) {
    names.push_back(it->first);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Desk", "laptop"}));
}

TEST_F(ConfigModel, AnAliasThatClashesIsDroppedAndTheComputerStillAdded)
{
  addComputer("desk", {"shared"});
  addComputer("laptop", {"Shared", "notebook"});
  Config config(&m_events);

  ASSERT_TRUE(config.addComputer("desk"));
  ASSERT_TRUE(config.addComputer("laptop"));
  EXPECT_EQ(config.getCanonicalName("shared"), "desk");
  EXPECT_EQ(config.getCanonicalName("notebook"), "laptop");
}

// One link table for every query below: desk's right side is split in two
// halves, laptop's left side leads back to desk through an alias, and tablet
// has no links at all.
class NeighborQuery : public ConfigModel
{
protected:
  void SetUp() override
  {
    ConfigModel::SetUp();
    addComputer("desk");
    addComputer("laptop", {"notebook"});
    addComputer("tablet");
    for (const char *name : {"desk", "laptop", "tablet"}) {
      ASSERT_TRUE(m_config.addComputer(name));
    }
    ASSERT_TRUE(m_config.connect("desk", Direction::Right, 0.5f, 1.0f, "laptop", 0.0f, 1.0f));
    ASSERT_TRUE(m_config.connect("desk", Direction::Right, 0.0f, 0.5f, "tablet", 0.25f, 0.75f));
    ASSERT_TRUE(m_config.connect("laptop", Direction::Left, 0.0f, 1.0f, "DESK", 0.0f, 1.0f));
    ASSERT_TRUE(m_config.connect("desk", Direction::Down, 0.0f, 1.0f, "notebook", 0.0f, 1.0f));
  }

  Config m_config{&m_events};
};

TEST_F(NeighborQuery, AnswersFromTheLinkHoldingThePosition)
{
  struct Case
  {
    const char *m_from;
    Direction m_side;
    float m_position;
    const char *m_neighbor;
    float m_mapped; // checked only when there is a neighbour
  };
  const Case cases[] = {
      {"desk", Direction::Right, 0.75f, "laptop", 0.5f},
      {"desk", Direction::Right, 0.5f, "laptop", 0.0f},  // a start belongs to the interval
      {"desk", Direction::Right, 0.0f, "tablet", 0.25f}, // mapped into (0.25, 0.75)
      {"desk", Direction::Right, 0.25f, "tablet", 0.5f},
      {"desk", Direction::Right, 1.0f, "", 0.0f},        // half open: the end does not
      {"desk", Direction::Left, 0.5f, "", 0.0f},         // a side with no link
      {"DESK", Direction::Right, 0.75f, "laptop", 0.5f}, // any case of the source
      {"notebook", Direction::Left, 0.3f, "desk", 0.3f}, // an alias as source
      {"laptop", Direction::Left, 0.3f, "desk", 0.3f},   // written DESK, answered canonical
      {"desk", Direction::Down, 0.1f, "laptop", 0.1f},   // written as an alias
      {"tablet", Direction::Up, 0.5f, "", 0.0f},
      {"nobody", Direction::Right, 0.5f, "", 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.m_from) + " " + Config::dirName(c.m_side) + " " +
                 std::to_string(c.m_position));
    float mapped = -1.0f;
    EXPECT_EQ(m_config.getNeighbor(c.m_from, c.m_side, c.m_position, &mapped), c.m_neighbor);
    if (*c.m_neighbor != '\0') {
      EXPECT_FLOAT_EQ(mapped, c.m_mapped);
    } else {
      EXPECT_EQ(mapped, -1.0f) << "the out position stays unchanged";
    }
  }
  EXPECT_EQ(m_config.getNeighbor("desk", Direction::Right, 0.75f, nullptr), "laptop");
}

TEST_F(NeighborQuery, HasNeighborLooksForAnOverlappingLink)
{
  EXPECT_TRUE(m_config.hasNeighbor("desk", Direction::Right));
  EXPECT_TRUE(m_config.hasNeighbor("notebook", Direction::Left));
  EXPECT_FALSE(m_config.hasNeighbor("desk", Direction::Left));
  EXPECT_FALSE(m_config.hasNeighbor("tablet", Direction::Right));
  EXPECT_FALSE(m_config.hasNeighbor("nobody", Direction::Right));
  EXPECT_TRUE(m_config.hasNeighbor("desk", Direction::Right, 0.9f, 1.0f));
}

TEST_F(NeighborQuery, OverlappingLinksAreRefusedAndEqualOnesReplaced)
{
  EXPECT_FALSE(m_config.connect("desk", Direction::Right, 0.25f, 0.75f, "tablet", 0.0f, 1.0f));
  EXPECT_FALSE(m_config.connect("desk", Direction::Right, 0.5f, 0.9f, "tablet", 0.0f, 1.0f))
      << "same start, other end";
  EXPECT_EQ(m_config.getNeighbor("desk", Direction::Right, 0.6f, nullptr), "laptop");

  EXPECT_TRUE(m_config.connect("desk", Direction::Right, 0.5f, 1.0f, "tablet", 0.0f, 1.0f));
  EXPECT_EQ(m_config.getNeighbor("desk", Direction::Right, 0.6f, nullptr), "tablet");

  EXPECT_TRUE(m_config.connect("desk", Direction::Left, 0.0f, 0.5f, "tablet", 0.0f, 1.0f))
      << "touching intervals on another side";
  EXPECT_TRUE(m_config.connect("desk", Direction::Left, 0.5f, 1.0f, "laptop", 0.0f, 1.0f));
  EXPECT_FALSE(m_config.connect("nobody", Direction::Left, 0.0f, 1.0f, "desk", 0.0f, 1.0f));
}

TEST_F(NeighborQuery, IntervalsOutsideTheSideAreRefused)
{
  const float bad[][2] = {{0.5f, 0.5f}, {0.6f, 0.4f}, {-0.1f, 0.5f}, {0.0f, 1.5f}};
  for (const auto &interval : bad) {
    EXPECT_FALSE(m_config.connect("tablet", Direction::Up, interval[0], interval[1], "desk", 0.0f, 1.0f));
    EXPECT_FALSE(m_config.connect("tablet", Direction::Up, 0.0f, 1.0f, "desk", interval[0], interval[1]));
  }
  EXPECT_FALSE(m_config.hasNeighbor("tablet", Direction::Up));
}

TEST_F(NeighborQuery, DisconnectTakesCanonicalNamesOnly)
{
  EXPECT_FALSE(m_config.disconnect("notebook", Direction::Left)) << "no alias resolution";
  EXPECT_TRUE(m_config.disconnect("desk", Direction::Right, 0.7f));
  EXPECT_EQ(m_config.getNeighbor("desk", Direction::Right, 0.7f, nullptr), "");
  EXPECT_EQ(m_config.getNeighbor("desk", Direction::Right, 0.2f, nullptr), "tablet");
  EXPECT_TRUE(m_config.disconnect("desk", Direction::Right));
  EXPECT_FALSE(m_config.hasNeighbor("desk", Direction::Right));
  EXPECT_TRUE(m_config.hasNeighbor("desk", Direction::Down));
}

TEST_F(NeighborQuery, CellRemovesAndRenamesLinksByName)
{
  Config::Cell cell;
  ASSERT_TRUE(cell.add(Config::CellEdge(Direction::Left, {0.0f, 0.5f}),
                       Config::CellEdge("notebook", Direction::Left, {0.0f, 1.0f})));
  ASSERT_TRUE(cell.add(Config::CellEdge(Direction::Left, {0.5f, 1.0f}),
                       Config::CellEdge("tablet", Direction::Left, {0.0f, 1.0f})));
  ASSERT_TRUE(cell.add(Config::CellEdge(Direction::Up, {0.0f, 1.0f}),
                       Config::CellEdge("LAPTOP", Direction::Up, {0.0f, 1.0f})));

  cell.rename(Config::Name(&m_config, "laptop"), "desk");
  for (const auto &link : cell.m_links) {
    EXPECT_NE(link.second.getName(), "notebook");
    EXPECT_NE(link.second.getName(), "LAPTOP");
  }
  cell.remove(Config::Name(&m_config, "Desk"));
  ASSERT_EQ(cell.m_links.size(), 1u);
  EXPECT_EQ(cell.m_links.begin()->second.getName(), "tablet");
  EXPECT_TRUE(cell.hasEdge(Config::CellEdge(Direction::Left, {0.5f, 1.0f})));
  EXPECT_FALSE(cell.hasEdge(Config::CellEdge(Direction::Left, {0.5f, 0.9f})));
}

TEST_F(NeighborQuery, NeighborIterationFollowsLinkOrder)
{
  std::vector<std::string> order;
  for (auto it = m_config.beginNeighbor("DESK"); it != m_config.endNeighbor("DESK"); ++it) {
    order.push_back(std::string(Config::dirName(it->first.getSide())) + ":" + it->second.getName());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"right:tablet", "right:laptop", "down:notebook"}));
  EXPECT_EQ(m_config.beginNeighbor("nobody"), m_config.endNeighbor("nobody"));
}

TEST_F(ConfigModel, TheNeighborWalkPassesOverRefusedComputersAndStopsOnACycle)
{
  for (const char *name : {"a", "b", "c", "d"}) {
    addComputer(name);
  }
  Config config(&m_events);
  for (const char *name : {"a", "b", "c", "d"}) {
    ASSERT_TRUE(config.addComputer(name));
  }
  // a -> b -> c -> b ... on the right; c's second half leads on to d.
  ASSERT_TRUE(config.connect("a", Direction::Right, 0.0f, 1.0f, "b", 0.0f, 1.0f));
  ASSERT_TRUE(config.connect("b", Direction::Right, 0.0f, 1.0f, "c", 0.0f, 1.0f));
  ASSERT_TRUE(config.connect("c", Direction::Right, 0.0f, 0.5f, "b", 0.0f, 1.0f));
  ASSERT_TRUE(config.connect("c", Direction::Right, 0.5f, 1.0f, "d", 0.0f, 0.5f));

  auto only = [](const char *name) { return [name](const std::string &n) { return n == name; }; };
  float mapped = -1.0f;
  EXPECT_EQ(config.findNeighbor("a", Direction::Right, 0.2f, &mapped, only("b")), "b");
  EXPECT_FLOAT_EQ(mapped, 0.2f);
  EXPECT_EQ(config.findNeighbor("a", Direction::Right, 0.8f, &mapped, only("d")), "d");
  EXPECT_FLOAT_EQ(mapped, 0.3f);

  mapped = -1.0f;
  EXPECT_EQ(config.findNeighbor("a", Direction::Right, 0.2f, &mapped, only("d")), "")
      << "b and c lead to each other for ever at this position";
  EXPECT_EQ(mapped, -1.0f);
  EXPECT_EQ(config.findNeighbor("a", Direction::Left, 0.2f, &mapped, only("b")), "");
}

TEST_F(ConfigModel, OptionsAreReachedByCanonicalNameOrTheEmptyName)
{
  addComputer("desk", {"workstation"});
  Config config(&m_events);
  ASSERT_TRUE(config.addComputer("desk"));
  const brimlock::server::OptionCode code = 0x41424344;

  EXPECT_EQ(config.getOptions("workstation"), nullptr);
  EXPECT_FALSE(config.addOption("workstation", code, 1));
  ASSERT_NE(config.getOptions("DESK"), nullptr);

  EXPECT_TRUE(config.addOption("desk", code, 7));
  EXPECT_TRUE(config.addOption("desk", code, 8));
  EXPECT_EQ(config.getOptions("desk")->at(code), 7) << "the first value stays";

  EXPECT_TRUE(config.getOptions("")->empty());
  EXPECT_TRUE(config.addOption("", code, 3));
  EXPECT_EQ(config.getOptions("")->at(code), 3);
}

TEST_F(ConfigModel, EqualityComparesEverythingButTheLockFlag)
{
  addComputer("desk", {"workstation"});
  addComputer("laptop");
  auto make = [this](const char *writtenName) {
    Config config(&m_events);
    config.addComputer("desk");
    config.addComputer("laptop");
    config.connect("desk", Direction::Right, 0.0f, 1.0f, writtenName, 0.0f, 1.0f);
    return config;
  };
  const Config a = make("laptop");
  EXPECT_EQ(a, make("LAPTOP")) << "destination names compare without case";
  EXPECT_NE(a, make("desk"));

  Config withOption = make("laptop");
  withOption.addOption("", 1, 1);
  EXPECT_NE(a, withOption);

  Config copy(a);
  EXPECT_EQ(copy, a);
  Config assigned(&m_events);
  assigned = withOption;
  EXPECT_EQ(assigned, withOption);
}

} // namespace
