// The WAV files of the simulated microphone and of the recordings: every encoding a person may
// hand the microphone is read as mono at its rate, what cannot be read says why, and a
// recording reads back as it was written, also while it is still being written.

#include "WavFixtures.h"
#include "standin/audio/WavReader.h"
#include "standin/audio/WavWriter.h"
#include "support/ToneAnalysis.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using brimlock::standin::readWav;
using brimlock::standin::WavSound;
using brimlock::standin::WavWriter;
using namespace wav_fixtures;

class WavFileTest : public ::testing::Test
{
protected:
  std::string path(const char *name) const
  {
    return m_folder.filePath(QString::fromUtf8(name)).toStdString();
  }
  QTemporaryDir m_folder;
};

TEST_F(WavFileTest, EveryEncodingIsReadAsMonoAtTheMicrophonesRate)
{
  struct Case
  {
    const char *name;
    Encoding encoding;
    std::uint16_t channels;
    double tolerance;
  };
  const Case cases[] = {
      {"8-bit mono", {1, 8}, 1, 1.0 / 100},
      {"16-bit stereo", {1, 16}, 2, 1.0 / 30000},
      {"24-bit mono", {1, 24}, 1, 1e-6},
      {"32-bit mono", {1, 32}, 1, 1e-7},
      {"float stereo", {3, 32}, 2, 1e-7},
      {"double mono", {3, 64}, 1, 1e-7},
      {"extensible 16-bit", {0xFFFE, 16}, 1, 1.0 / 30000},
  };
  // Frame f: f / 100 - 0.5 on the left, half that on the right; the mix is their mean.
  const std::size_t frames = 100;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> samples;
    for (std::size_t f = 0; f < frames; ++f) {
      const double left = static_cast<double>(f) / frames - 0.5;
      samples.push_back(left);
      if (c.channels == 2) {
        samples.push_back(left / 2);
      }
    }
    writeFile(path("in.wav"), wavBytes(c.encoding, c.channels, 48000, samples));
    const WavSound sound = readWav(path("in.wav"), 48000);
    ASSERT_EQ(sound.error, "");
    ASSERT_EQ(sound.samples.size(), frames);
    for (std::size_t f = 0; f < frames; ++f) {
      const double left = static_cast<double>(f) / frames - 0.5;
      const double expected = c.channels == 2 ? (left + left / 2) / 2 : left;
      EXPECT_NEAR(sound.samples[f], expected, c.tolerance) << "frame " << f;
    }
  }
}

TEST_F(WavFileTest, AnotherRateIsTurnedIntoTheMicrophonesKeepingItsPitchAndLength)
{
  writeFile(path("cd.wav"), wavBytes({1, 16}, 2, 44100, sine(1000, 0.5, 44100, 44100, 2)));
  const WavSound sound = readWav(path("cd.wav"), 48000);
  ASSERT_EQ(sound.error, "");
  EXPECT_NEAR(static_cast<double>(sound.samples.size()), 48000.0, 2.0);
  const SineFit fit = fitSine(sound.samples, 48000, 900, 1100);
  EXPECT_NEAR(fit.frequency, 1000.0, 0.1);
  EXPECT_NEAR(fit.amplitude, 0.5, 0.01);
  EXPECT_GT(fit.snrDb, 40.0);
}

TEST_F(WavFileTest, AFileThatCannotBePlayedSaysWhyAndGivesNothing)
{
  std::vector<unsigned char> good = wavBytes({1, 16}, 1, 48000, sine(440, 0.5, 48000, 480));
  std::vector<unsigned char> cut(good.begin(), good.end() - 100);
  std::vector<unsigned char> adpcm = good;
  adpcm[20] = 2;
  std::vector<unsigned char> noChannels = good;
  noChannels[22] = 0;
  std::vector<unsigned char> noData(good.begin(), good.begin() + 36);
  std::vector<unsigned char> text{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'};
  struct Case
  {
    const char *name;
    std::vector<unsigned char> bytes;
    const char *says;
  };
  const Case cases[] = {
      {"not a WAV file", text, "is not a WAV file"}, {"data cut short", cut, "runs past the end"},
      {"compressed", adpcm, "is not linear PCM"},    {"no channels", noChannels, "no channels"},
      {"no data", noData, "no format or no data"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("bad.wav"), c.bytes);
    const WavSound sound = readWav(path("bad.wav"), 48000);
    EXPECT_NE(sound.error.find(path("bad.wav")), std::string::npos) << sound.error;
    EXPECT_NE(sound.error.find(c.says), std::string::npos) << sound.error;
    EXPECT_TRUE(sound.samples.empty());
  }
  EXPECT_NE(readWav(path("missing.wav"), 48000).error.find("cannot be read"), std::string::npos);
}

TEST_F(WavFileTest, ARecordingReadsBackAsWrittenAlsoWhileItIsStillWritten)
{
  std::vector<float> first;
  for (int i = 0; i < 960; ++i) {
    first.push_back(static_cast<float>(i % 200) / 100.0f - 1.0f);
  }
  {
    WavWriter writer(path("rec.wav"), 48000, 2);
    ASSERT_TRUE(writer.isOpen()) << writer.error();
    writer.append(first);
    writer.flush();
    const WavSound early = readWav(path("rec.wav"), 48000);
    ASSERT_EQ(early.error, "");
    ASSERT_EQ(early.samples.size(), 480u);
    for (std::size_t f = 0; f < 480; ++f) {
      // Written over 32767 steps, read over 32768: within two steps of 16 bits.
      EXPECT_NEAR(early.samples[f], (first[2 * f] + first[2 * f + 1]) / 2, 2.0 / 32768) << f;
    }
    // Beyond full scale is clipped; what is not a number is silence.
    writer.append(std::vector<float>{1.5f, -3.0f, NAN, INFINITY});
    EXPECT_EQ(writer.frames(), 482u);
  }
  const WavSound done = readWav(path("rec.wav"), 48000);
  ASSERT_EQ(done.samples.size(), 482u);
  EXPECT_NEAR(done.samples[480], 0.0f, 1e-4); // (1 - 1) / 2
  EXPECT_NEAR(done.samples[481], 0.0f, 1e-4);

  WavWriter nowhere(path("no/such/folder/rec.wav"), 48000, 1);
  EXPECT_FALSE(nowhere.isOpen());
  EXPECT_NE(nowhere.error().find("cannot be written"), std::string::npos);
}

} // namespace
