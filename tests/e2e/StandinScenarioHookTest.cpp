// A tolvane-core started with the simulated Mac's cross-process hook takes its displays and
// timed input from a scenario file and writes what happened as JSON lines to a record file.
#include "support/CoreProcess.h"
#include "support/LoopbackPort.h"
#include "support/QtApplication.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

namespace {

TEST(StandinScenarioHookTest, TheCoreReadsTheScenarioAndWritesItsRecord)
{
  ensureQtApplication("tolvane_e2e_tests");
  CoreProcess core(TOLVANE_CORE_PATH);
  ASSERT_TRUE(core.write("settings.conf",
                         "[client]\nremoteHost=127.0.0.1:" + QByteArray::number(freeLoopbackPort()) + "\n"));
  ASSERT_TRUE(
      core.write("scenario.jsonl",
                 "# two displays, then a move and a click\n"
                 "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, \"main\": true}\n"
                 "{\"display\": 2, \"x\": 1920, \"y\": 0, \"width\": 1280, \"height\": 1024}\n"
                 "{\"at\": 0.1, \"move\": [5, 5]}\n"
                 "{\"at\": 0.2, \"button\": 0, \"down\": true}\n"
                 "{\"at\": 0.3, \"move\": [1, 0], \"queued\": 3}\n"
                 "not a line of the scenario\n"));
  ASSERT_TRUE(core.start("client", CoreProcess::Scenario)) << core.output();

  const auto isInput = [](const QJsonObject &line) { return line.value("event").toString() == "input"; };
  const std::size_t first = core.waitForRecord(isInput, 0, 30000);
  ASSERT_NE(first, std::string::npos) << core.output();
  std::size_t last = first;
  for (int k = 0; k < 4 && last != std::string::npos; ++k) {
    last = core.waitForRecord(isInput, last + 1, 30000);
  }
  ASSERT_NE(last, std::string::npos) << core.output();

  const std::vector<QJsonObject> lines = core.record();
  ASSERT_FALSE(lines.empty()) << core.output();
  EXPECT_EQ(lines.front().value("event").toString(), "started");
  EXPECT_EQ(lines.front().value("displays").toInt(), 2);
  std::vector<QJsonObject> fed;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(fed), isInput);
  ASSERT_EQ(fed.size(), 5u) << core.output();
  EXPECT_EQ(fed[0].value("input").toString(), "move");
  EXPECT_DOUBLE_EQ(fed[0].value("at").toDouble(), 0.1);
  EXPECT_EQ(fed[1].value("input").toString(), "button");
  // The queued moves are one input each, all arrived together.
  for (std::size_t k = 2; k < 5; ++k) {
    EXPECT_EQ(fed[k].value("input").toString(), "move");
    EXPECT_DOUBLE_EQ(fed[k].value("at").toDouble(), 0.3);
    EXPECT_DOUBLE_EQ(fed[k].value("clock").toDouble(), fed[2].value("clock").toDouble());
  }
  for (const QJsonObject &input : fed) {
    EXPECT_TRUE(input.value("outcome").toString() == "passed" ||
                input.value("outcome").toString() == "swallowed");
  }
}

// Input behind a gate waits until the gate's file exists and counts its times from then: a test
// starts the programs, brings them where it wants them, then opens the gate for the next part.
TEST(StandinScenarioHookTest, GatedInputWaitsForItsFile)
{
  ensureQtApplication("tolvane_e2e_tests");
  CoreProcess core(TOLVANE_CORE_PATH);
  ASSERT_TRUE(core.write("settings.conf",
                         "[client]\nremoteHost=127.0.0.1:" + QByteArray::number(freeLoopbackPort()) + "\n"));
  ASSERT_TRUE(core.write("scenario.jsonl", "{\"startWhenExists\": \"" + core.path("first").toUtf8() +
                                               "\"}\n"
                                               "{\"at\": 0.0, \"move\": [5, 5]}\n"
                                               "{\"startWhenExists\": \"" +
                                               core.path("second").toUtf8() +
                                               "\"}\n"
                                               "{\"at\": 0.0, \"clipboard\": \"after the second gate\"}\n"));
  ASSERT_TRUE(core.start("client", CoreProcess::Scenario)) << core.output();
  const auto isStarted = [](const QJsonObject &line) { return line.value("event").toString() == "started"; };
  ASSERT_NE(core.waitForRecord(isStarted, 0, 30000), std::string::npos) << core.output();
  const auto now = [] {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
  };
  const auto isInput = [](const QJsonObject &line) { return line.value("event").toString() == "input"; };

  const double firstOpened = now();
  ASSERT_TRUE(core.write("first", "go\n"));
  const std::size_t first = core.waitForRecord(isInput, 0, 30000);
  ASSERT_NE(first, std::string::npos) << core.output();
  const double secondOpened = now();
  ASSERT_TRUE(core.write("second", "go\n"));
  const std::size_t second = core.waitForRecord(isInput, first + 1, 30000);
  ASSERT_NE(second, std::string::npos) << core.output();

  const std::vector<QJsonObject> lines = core.record();
  EXPECT_EQ(lines[first].value("input").toString(), "move");
  EXPECT_EQ(lines[second].value("input").toString(), "clipboard");
  // Nothing was fed before its gate opened.
  EXPECT_GE(lines[first].value("clock").toDouble(), firstOpened);
  EXPECT_GE(lines[second].value("clock").toDouble(), secondOpened);
}

} // namespace
