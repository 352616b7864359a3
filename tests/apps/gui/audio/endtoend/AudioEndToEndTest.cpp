// Two computers, each the GUI's audio controller on a simulated audio system of its own that runs
// in real time, each in a network namespace of its own: they find each other by discovery, pair,
// and one shares its microphone with the other, all through the page's commands. What is played
// into the source's microphone comes out of the recipient's TolvaneAudio microphone until the
// source stops.

#include "support/QtApplication.h"
#include "support/ToneAnalysis.h"
#include "support/TwoAudioComputers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <unistd.h>

namespace {

constexpr double kRate = 48000.0;

float peak(const std::vector<float> &samples)
{
  float loudest = 0;
  for (const float sample : samples) {
    loudest = std::max(loudest, std::fabs(sample));
  }
  return loudest;
}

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

TEST_F(AudioEndToEnd, ASineIntoOneComputersMicrophoneIsRecordedFromTheOthersDriverMicrophone)
{
  ASSERT_EQ(computers->pair().toStdString(), "") << diagnostics();
  EXPECT_EQ(computers->recipientHint().value("port").toInt(), 24801);
  for (AudioHostProcess *computer : {&computers->source(), &computers->recipient()}) {
    EXPECT_TRUE(computer->state().value("driver").toObject().value("installed").toBool());
    EXPECT_TRUE(computer->state().value("pendingConsents").toArray().isEmpty());
  }

  AudioHostProcess &source = computers->source();
  AudioHostProcess &recipient = computers->recipient();
  source.order({{"host", "sine"}, {"frequency", 1000}, {"amplitude", 0.5}});
  ASSERT_EQ(computers->share().toStdString(), "") << diagnostics();
  EXPECT_EQ(source.state().value("status").toString().toStdString(), "sharing");
  EXPECT_EQ(recipient.state().value("status").toString().toStdString(), "receiving");

  // Half a second for the playout to start, then one second of the driver's microphone, fitted in
  // 100 ms segments: the receiver's drift correction may still be changing its playback rate (by
  // up to 0.2 %). On a busy machine the product's threads can be late enough to leave a gap in
  // what is played, so most segments, not all, must hold the clean sine.
  recipient.record(500);
  const AudioHostProcess::Recording heard = recipient.record(1000);
  ASSERT_EQ(heard.samples.size(), 48000u) << diagnostics();
  const std::vector<SineFit> fits = fitSineSegments(heard.samples, kRate, 900.0, 1100.0, 4800);
  std::size_t clean = 0;
  std::ostringstream segments;
  for (const SineFit &fit : fits) {
    clean +=
        std::fabs(fit.frequency - 1000.0) <= 2.5 && std::fabs(fit.amplitude - 0.5) <= 0.1 && fit.snrDb > 25.0;
    segments << fit.frequency << " Hz, amplitude " << fit.amplitude << ", " << fit.snrDb << " dB\n";
  }
  EXPECT_GT(clean * 2, fits.size()) << segments.str() << "(the recipient's IO thread was late by up to "
                                    << heard.lateMs << " ms)\n" << diagnostics();

  ASSERT_EQ(computers->stopSharing().toStdString(), "") << diagnostics();
  // Nothing more comes out of the recipient's driver microphone.
  const AudioHostProcess::Recording after = recipient.record(300);
  ASSERT_FALSE(after.samples.empty()) << diagnostics();
  EXPECT_EQ(peak(after.samples), 0.0f);

  EXPECT_EQ(computers->quit().toStdString(), "") << diagnostics();
}

} // namespace
