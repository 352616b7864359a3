// Two computers, each the GUI's audio controller on a simulated audio system of its own that runs
// in real time, each in a network namespace of its own: they find each other by discovery and
// pair through the page's commands.

#include "support/QtApplication.h"
#include "support/TwoAudioComputers.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class AudioEndToEnd : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "making network namespaces needs root";
    }
    ensureQtApplication("tolvane_gui_audio_tests");
    computers = std::make_unique<TwoAudioComputers>(QStringLiteral(TOLVANE_AUDIO_HOST_PATH));
    ASSERT_EQ(computers->start().toStdString(), "") << diagnostics();
  }

  std::string diagnostics() const { return computers->diagnostics().toStdString(); }

  std::unique_ptr<TwoAudioComputers> computers;
};

TEST_F(AudioEndToEnd, TwoComputersFindEachOtherAndPair)
{
  ASSERT_EQ(computers->pair().toStdString(), "") << diagnostics();
  EXPECT_EQ(computers->recipientHint().value("port").toInt(), 24801);
  for (AudioHostProcess *computer : {&computers->source(), &computers->recipient()}) {
    EXPECT_TRUE(computer->state().value("driver").toObject().value("installed").toBool());
    EXPECT_TRUE(computer->state().value("pendingConsents").toArray().isEmpty());
  }
  EXPECT_EQ(computers->quit().toStdString(), "") << diagnostics();
}

} // namespace
