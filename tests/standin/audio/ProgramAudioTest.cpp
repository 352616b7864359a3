// A program's simulated Mac as the scenario sets its audio up, seen from outside as a person who
// starts a program sees it: a small program (passthrough/) asks for the microphone and passes
// what it hears to the speakers and through the driver's bridge to the virtual microphone; the
// scenario's recordings and record show what each played, and when.

#include "WavFixtures.h"
#include "standin/audio/WavReader.h"
#include "support/ToneAnalysis.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using brimlock::standin::readWav;

constexpr int kRate = 48000;

struct ProgramRun
{
  QJsonArray devices;
  QString permission;
  bool answered = false;
  std::vector<QJsonObject> record;
  std::vector<float> virtualMicrophone;
  std::vector<float> speakers; // the mean of both channels
  QString err;
};

class ProgramAudioTest : public ::testing::Test
{
protected:
  QString path(const char *name) const { return m_folder.filePath(QString::fromUtf8(name)); }

  // Runs the program for that many seconds of passing sound through, on the scenario's lines
  // (each recording named, unless the lines name their own).
  ProgramRun run(const std::vector<std::string> &lines, double seconds = 0.6)
  {
    QFile scenario(path("scenario.jsonl"));
    EXPECT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write("{\"record\": {\"virtualMicrophone\": \"mic.wav\", \"speakers\": \"speakers.wav\"}}\n");
    for (const std::string &line : lines) {
      scenario.write(QByteArray::fromStdString(line + "\n"));
    }
    scenario.close();
    QFile::remove(path("record.jsonl"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOLVANE_STANDIN_SCENARIO", scenario.fileName());
    environment.insert("TOLVANE_STANDIN_RECORD", path("record.jsonl"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TOLVANE_AUDIO_PASSTHROUGH_PATH), {QString::number(seconds)});
    EXPECT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    ProgramRun result;
    result.err = QString::fromLocal8Bit(program.readAllStandardError());
    for (const QByteArray &line : program.readAllStandardOutput().split('\n')) {
      const QJsonObject object = QJsonDocument::fromJson(line).object();
      if (object.contains("devices")) {
        result.devices = object.value("devices").toArray();
      } else if (object.contains("permission")) {
        result.permission = object.value("permission").toString();
        result.answered = object.value("answered").toBool();
      }
    }
    QFile record(path("record.jsonl"));
    if (record.open(QIODevice::ReadOnly)) {
      for (const QByteArray &line : record.readAll().split('\n')) {
        if (!line.isEmpty()) {
          result.record.push_back(QJsonDocument::fromJson(line).object());
        }
      }
    }
    result.virtualMicrophone = readWav(path("mic.wav").toStdString(), kRate).samples;
    result.speakers = readWav(path("speakers.wav").toStdString(), kRate).samples;
    return result;
  }

  static std::vector<QJsonObject> events(const ProgramRun &run, const char *name)
  {
    std::vector<QJsonObject> found;
    for (const QJsonObject &line : run.record) {
      if (line.value("event").toString() == QLatin1String(name)) {
        found.push_back(line);
      }
    }
    return found;
  }

  // The samples from the first that is not silent to the last; empty when all are.
  static std::span<const float> sounding(const std::vector<float> &samples)
  {
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == 0.0f) {
      ++first;
    }
    std::size_t end = samples.size();
    while (end > first && samples[end - 1] == 0.0f) {
      --end;
    }
    return std::span<const float>(samples).subspan(first, end - first);
  }

  QTemporaryDir m_folder;
};

TEST_F(ProgramAudioTest, AnOrdinaryMacHasTheBuiltInDevicesAndTheDriverAndRecordsWhatItPlays)
{
  const ProgramRun result = run({R"({"microphone": {"tone": 1000, "level": -20}})"});
  QStringList devices;
  for (const QJsonValue &device : result.devices) {
    devices << device.toObject().value("uid").toString() + "=" + device.toObject().value("name").toString();
  }
  EXPECT_EQ(devices, QStringList({"BuiltInMicrophoneDevice=MacBook Pro Microphone",
                                  "BuiltInSpeakerDevice=MacBook Pro Speakers",
                                  "app.tolvane.microphone=Tolvane Microphone",
                                  "app.tolvane.audio-bridge=Tolvane Audio Bridge"}));
  EXPECT_EQ(result.permission, "granted");
  EXPECT_TRUE(result.answered);

  for (const auto &[name, samples] : {std::pair{"virtual microphone", &result.virtualMicrophone},
                                      std::pair{"speakers", &result.speakers}}) {
    SCOPED_TRACE(name);
    // The program stops passing sound on one device after the other: a cycle may end on silence
    // before the last. And the virtual microphone forgets what came before it was unmuted, in
    // the middle of a cycle. Neither is a gap in the sound that comes through.
    const std::span<const float> tone = sounding(*samples);
    ASSERT_GT(tone.size(), static_cast<std::size_t>(kRate / 4));
    const SineFit fit = fitSine(tone.subspan(1024, tone.size() - 2048), kRate, 900, 1100);
    EXPECT_NEAR(fit.frequency, 1000.0, 0.5);
    EXPECT_NEAR(fit.amplitude, 0.1, 0.002); // -20 dB
    EXPECT_GT(fit.snrDb, 60.0);
  }
  const std::vector<QJsonObject> audio = events(result, "audio");
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_TRUE(audio[0].value("driver").toBool());
  EXPECT_EQ(audio[0].value("rate").toInt(), kRate);
  EXPECT_EQ(audio[0].value("cycleFrames").toInt(), 512);
  const std::vector<QJsonObject> microphone = events(result, "microphone");
  ASSERT_EQ(microphone.size(), 1u);
  EXPECT_EQ(microphone[0].value("sound").toString(), "tone");
}

TEST_F(ProgramAudioTest, TheMicrophoneHearsWhatTheScenarioNamesAndSilenceOtherwise)
{
  wav_fixtures::writeFile(
      path("voice.wav").toStdString(),
      wav_fixtures::wavBytes({1, 16}, 2, 44100, wav_fixtures::sine(440, 0.5, 44100, 4410, 2)));
  wav_fixtures::writeFile(path("broken.wav").toStdString(), {'R', 'I', 'F', 'F'});
  struct Case
  {
    const char *name;
    std::vector<std::string> lines;
    double frequency; // 0: silence throughout
    const char *error;
  };
  const Case cases[] = {
      {"nothing named", {}, 0, nullptr},
      {"silence", {R"({"microphone": "silence"})"}, 0, nullptr},
      {"a looped WAV file", {R"({"microphone": {"wav": "voice.wav", "loop": true}})"}, 440, nullptr},
      {"a WAV file that cannot be read", {R"({"microphone": {"wav": "broken.wav"}})"}, 0, "broken.wav"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun result = run(c.lines);
    const std::span<const float> heard = sounding(result.virtualMicrophone);
    if (c.frequency == 0) {
      EXPECT_TRUE(heard.empty()) << heard.size() << " samples not silent";
      ASSERT_FALSE(result.virtualMicrophone.empty());
    } else {
      ASSERT_GT(heard.size(), static_cast<std::size_t>(kRate / 4));
      EXPECT_NEAR(fitSine(heard, kRate, c.frequency - 50, c.frequency + 50).frequency, c.frequency, 0.5);
    }
    const std::vector<QJsonObject> errors = events(result, "audioError");
    if (c.error == nullptr) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_TRUE(errors[0].value("message").toString().contains(c.error));
      EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }
  }
}

TEST_F(ProgramAudioTest, ASoundTimedByTheScenarioStartsAtTheSampleItsRecordLineNames)
{
  const ProgramRun result =
      run({R"({"at": 0.3, "microphone": {"tone": 2000, "level": -6, "seconds": 0.2}})"}, 1.0);
  const std::vector<QJsonObject> audio = events(result, "audio");
  const std::vector<QJsonObject> microphone = events(result, "microphone");
  ASSERT_EQ(audio.size(), 1u);
  ASSERT_EQ(microphone.size(), 2u); // silence from the start, then the tone
  EXPECT_EQ(microphone[0].value("sound").toString(), "silence");
  EXPECT_EQ(microphone[0].value("clock").toDouble(), audio[0].value("clock").toDouble());
  EXPECT_EQ(microphone[1].value("sound").toString(), "tone");
  // The start is recorded before the sounds it times.
  const auto position = [&result](const char *event) {
    return std::find_if(result.record.begin(), result.record.end(),
                        [event](const QJsonObject &line) {
                          return line.value("event").toString() == QLatin1String(event);
                        }) -
           result.record.begin();
  };
  EXPECT_LT(position("audio"), position("microphone"));
  // The speakers play what the microphone hears in the same cycle.
  const double seconds = (microphone[1].value("clock").toDouble() - audio[0].value("clock").toDouble()) / 1e6;
  const auto at = static_cast<std::size_t>(std::llround(seconds * kRate));
  const std::vector<float> &played = result.speakers;
  ASSERT_GT(played.size(), at + kRate / 5);
  EXPECT_EQ(at % 512, 0u);
  EXPECT_EQ(played[at], 0.0f); // a sine starts at 0
  EXPECT_EQ(sounding(played).data(), played.data() + at + 1);
  const SineFit fit = fitSine(std::span<const float>(played).subspan(at, kRate / 5), kRate, 1900, 2100);
  EXPECT_NEAR(fit.frequency, 2000.0, 0.5);
  EXPECT_NEAR(fit.amplitude, 0.5, 0.01);
  // And ends after its 0.2 seconds.
  for (std::size_t i = at + kRate / 5; i < played.size(); ++i) {
    ASSERT_EQ(played[i], 0.0f) << i;
  }
}

TEST_F(ProgramAudioTest, TheUserAnswersTheMicrophoneRequestAsTheScenarioSays)
{
  struct Case
  {
    const char *answer;
    const char *permission;
    bool answered;
  };
  for (const Case &c : {Case{"granted", "granted", true}, Case{"denied", "denied", true},
                        Case{"unanswered", "notDetermined", false}}) {
    SCOPED_TRACE(c.answer);
    const ProgramRun result = run({R"({"microphone": {"tone": 1000, "level": -20}})",
                                   std::string(R"({"microphonePermission": ")") + c.answer + "\"}"},
                                  0.4);
    EXPECT_EQ(result.permission, c.permission);
    EXPECT_EQ(result.answered, c.answered);
    // Only a program that may use the microphone hears it.
    EXPECT_EQ(sounding(result.speakers).empty(), std::string(c.permission) != "granted");
  }
}

} // namespace
