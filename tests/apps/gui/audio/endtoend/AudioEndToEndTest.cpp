// Two computers, each the GUI's audio controller on a simulated audio system of its own that runs
// in real time, each in a network namespace of its own: they find each other by discovery, pair,
// and one shares its microphone with the other, all through the page's commands. What is played
// into the source's microphone comes out of the recipient's TolvaneAudio microphone until the
// source stops. In speakerphone mode the two share a room: speech played by one computer's
// speakers reaches the source's microphone as echo, and the echo cancellation, fed with that
// playback by this computer or across the network by the other one, keeps it out of the shared
// voice.

#include "support/PageStateTypes.h"
#include "support/QtApplication.h"
#include "support/ToneAnalysis.h"
#include "support/TwoAudioComputers.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <iostream>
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

double rootMeanSquare(const std::vector<float> &samples)
{
  double sum = 0;
  for (const float sample : samples) {
    sum += static_cast<double>(sample) * sample;
  }
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

double decibels(double ratio)
{
  return 20.0 * std::log10(ratio);
}

// The segments of a recording that hold a clean 1 kHz sine of about the amplitude played, and a
// line for each segment.
std::size_t cleanSineSegments(const std::vector<float> &samples, double amplitude, double tolerance,
                              std::string &lines)
{
  const std::vector<SineFit> fits = fitSineSegments(samples, kRate, 900.0, 1100.0, 4800);
  std::size_t clean = 0;
  std::ostringstream segments;
  for (const SineFit &fit : fits) {
    clean += std::fabs(fit.frequency - 1000.0) <= 2.5 && std::fabs(fit.amplitude - amplitude) <= tolerance &&
             fit.snrDb > 25.0;
    segments << fit.frequency << " Hz, amplitude " << fit.amplitude << ", " << fit.snrDb << " dB\n";
  }
  lines = segments.str();
  return clean;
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
    ASSERT_TRUE(pageTypes.errors().isEmpty()) << pageTypes.errors().join('\n').toStdString();
    for (auto [computer, name] :
         {std::pair{&computers->source(), "source"}, {&computers->recipient(), "recipient"}}) {
      computer->observeStates([this, name](const QJsonObject &state) {
        for (const QString &mismatch : pageTypes.mismatches(state, QStringLiteral("AudioState"))) {
          untyped.insert(QStringLiteral("%1: %2").arg(QLatin1String(name), mismatch));
        }
      });
    }
    ASSERT_EQ(computers->start().toStdString(), "") << diagnostics();
  }

  // Every state either computer showed, through pairing, sharing and their ends, was of the type
  // the page reads, at every depth.
  void TearDown() override
  {
    QStringList lines = untyped.values();
    lines.sort();
    EXPECT_EQ(lines.join('\n').toStdString(), "");
  }

  std::string diagnostics() const { return computers->diagnostics().toStdString(); }

  // A share in speakerphone mode with the given echo reference, measured at both ends.
  void shareInSpeakerphoneMode(TwoAudioComputers::EchoReference reference);

  // Declared first: the computers' last states may still arrive as they are destroyed.
  const PageStateTypes pageTypes;
  QSet<QString> untyped;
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
  std::string segments;
  const std::size_t clean = cleanSineSegments(heard.samples, 0.5, 0.1, segments);
  EXPECT_GT(clean * 2, heard.samples.size() / 4800)
      << segments << "(the recipient's IO thread was late by up to " << heard.lateMs << " ms)\n"
      << diagnostics();

  ASSERT_EQ(computers->stopSharing().toStdString(), "") << diagnostics();
  // Nothing more comes out of the recipient's driver microphone.
  const AudioHostProcess::Recording after = recipient.record(300);
  ASSERT_FALSE(after.samples.empty()) << diagnostics();
  EXPECT_EQ(peak(after.samples), 0.0f);

  EXPECT_EQ(computers->quit().toStdString(), "") << diagnostics();
}

// A share that the other computer's user refuses ends at once, and the source's page says why:
// no state it shows has the source idle without the reason.
TEST_F(AudioEndToEnd, ARefusedShareShowsTheRefusalOnTheSourcesPage)
{
  ASSERT_EQ(computers->pair().toStdString(), "") << diagnostics();
  ASSERT_EQ(computers->refusedShare().toStdString(), "") << diagnostics();
  const QJsonObject state = computers->source().state();
  EXPECT_EQ(state.value("sourceStatus").toString().toStdString(), "idle");
  EXPECT_EQ(state.value("error").toString().toStdString(), "requestRejected") << diagnostics();
  // The recipient never started to receive, and the request it answered is gone.
  const QJsonObject recipient = computers->recipient().state();
  EXPECT_EQ(recipient.value("status").toString().toStdString(), "idle");
  EXPECT_TRUE(recipient.value("pendingConsents").toArray().isEmpty());
  EXPECT_EQ(computers->quit().toStdString(), "") << diagnostics();
}

// The default mode. Speech plays through the speakers of one computer into the room shared with
// the source's microphone, half as loud at the microphone, 40 ms later (the simulated devices
// have no latency of their own: this is the whole way from the playing program to the
// microphone's samples) and with two reflections:
// first the source's own speakers, whose playback it captures itself as the echo reference, then
// the recipient's, whose playback comes back across the network (a test each). The shared voice that comes
// out of the recipient's driver microphone must hold the echo at least 20 dB below the playback, the share
// must keep running past its first seconds without losing its reference, and a voice spoken then must come
// through.
void AudioEndToEnd::shareInSpeakerphoneMode(TwoAudioComputers::EchoReference reference)
{
  const bool local = reference == TwoAudioComputers::EchoReference::SourceSpeakers;
  ASSERT_EQ(computers->pair().toStdString(), "") << diagnostics();
  AudioHostProcess &source = computers->source();
  AudioHostProcess &recipient = computers->recipient();
  AudioHostProcess &playing = local ? source : recipient;
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString room = folder.filePath("room");
  playing.order({{"host", "speakers"}, {"rms", 0.1}, {"room", room}});
  source.order({{"host", "hear"}, {"room", room}, {"gain", 0.5}, {"delayMs", 40}});
  ASSERT_EQ(computers->shareSpeakerphone(reference).toStdString(), "") << diagnostics();

  // Three seconds for the echo cancellation to learn the room, then four seconds measured at
  // both ends at once.
  source.wait(3000);
  source.startRecording(4000);
  recipient.startRecording(4000);
  const AudioHostProcess::Recording atSource = source.recording(20000);
  const AudioHostProcess::Recording heard = recipient.recording(20000);
  ASSERT_FALSE(atSource.samples.empty()) << diagnostics();
  ASSERT_FALSE(heard.samples.empty()) << diagnostics();
  const double playback = local ? atSource.speakersRms : heard.speakersRms;
  const double residual = rootMeanSquare(heard.samples);
  const double belowPlayback = decibels(playback / std::max(residual, 1e-9));
  const double belowMicrophoneEcho = decibels(atSource.microphoneRms / std::max(residual, 1e-9));
  std::cout << "speakerphone, echo reference " << (local ? "this computer's speakers" : "the other computer")
            << ": playback " << decibels(playback) << " dBFS, echo at the microphone "
            << decibels(atSource.microphoneRms) << " dBFS, in the shared voice "
            << decibels(std::max(residual, 1e-9)) << " dBFS: " << belowPlayback << " dB below the playback, "
            << belowMicrophoneEcho << " dB below the echo at the microphone (IO threads late by up to "
            << atSource.lateMs << " and " << heard.lateMs << " ms)" << std::endl;
  EXPECT_GT(playback, 0.05);
  EXPECT_GE(belowPlayback, 20.0) << diagnostics();
  EXPECT_EQ(source.state().value("sourceStatus").toString().toStdString(), "sharing") << diagnostics();
  EXPECT_EQ(source.state().value("error").toString().toStdString(), "") << diagnostics();
  EXPECT_FALSE(source.diagnostics().contains("referenceUnavailable")) << diagnostics();

  // The room falls quiet and the source's user speaks: the voice comes through.
  playing.order({{"host", "speakers"}, {"rms", 0.0}, {"room", room}});
  source.order({{"host", "sine"}, {"frequency", 1000}, {"amplitude", 0.3}});
  recipient.record(500);
  const AudioHostProcess::Recording voice = recipient.record(1000);
  ASSERT_EQ(voice.samples.size(), 48000u) << diagnostics();
  std::string segments;
  EXPECT_GT(cleanSineSegments(voice.samples, 0.3, 0.1, segments) * 2, voice.samples.size() / 4800)
      << segments << diagnostics();

  source.order({{"host", "silence"}});
  source.order({{"host", "hear"}, {"room", ""}});
  ASSERT_EQ(computers->stopSharing().toStdString(), "") << diagnostics();
  EXPECT_EQ(computers->quit().toStdString(), "") << diagnostics();
}

TEST_F(AudioEndToEnd, InSpeakerphoneModeTheEchoOfThisComputersSpeakersStaysOutOfTheSharedVoice)
{
  shareInSpeakerphoneMode(TwoAudioComputers::EchoReference::SourceSpeakers);
}

TEST_F(AudioEndToEnd, InSpeakerphoneModeTheEchoOfTheOtherComputersSpeakersStaysOutOfTheSharedVoice)
{
  shareInSpeakerphoneMode(TwoAudioComputers::EchoReference::RecipientSpeakers);
}

} // namespace
