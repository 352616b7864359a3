#include "SharedMicrophone.h"

#include "GuiComputer.h"

#include "support/ToneAnalysis.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace shared_microphone {

namespace {

constexpr double kRate = 48000.0;
constexpr double kFrequency = 1000.0;
// The tone's peak: 6 dB below full scale, an amplitude of about 0.5.
constexpr double kLevelDb = -6.0;
constexpr float kOnsetThreshold = 0.25f;
constexpr int kBursts = 8;
constexpr double kBurstSeconds = 0.1;
constexpr double kBurstPeriod = 0.4;
// After the first gate the microphone hears the tone until the recipient's virtual microphone
// does (the session has begun to carry sound); after the second, silence, then the bursts. The
// first burst comes long after the last of that tone has arrived.
constexpr double kFirstBurst = 0.6;
// The steady tone starts after the bursts and is measured from half a second on, for a second.
constexpr double kSteadyAt = kFirstBurst + kBursts * kBurstPeriod + 0.3;
constexpr double kSteadySettle = 0.5;
constexpr double kSteadySeconds = 1.0;
const QString kRecording = QStringLiteral("virtual-microphone.wav");

// The samples of a 16-bit mono WAV file that may still be growing: everything after the header
// of its data chunk, whatever length the header says so far.
std::vector<float> readWav(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
    return {};
  }
  qsizetype at = 12;
  while (at + 8 <= bytes.size()) {
    const QByteArray id = bytes.mid(at, 4);
    const auto *size = reinterpret_cast<const unsigned char *>(bytes.constData() + at + 4);
    const qsizetype length = size[0] | (size[1] << 8) | (size[2] << 16) | (qsizetype(size[3]) << 24);
    if (id == "data") {
      std::vector<float> samples;
      const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData() + at + 8);
      const qsizetype count = (bytes.size() - at - 8) / 2;
      samples.reserve(static_cast<std::size_t>(count));
      for (qsizetype i = 0; i < count; ++i) {
        const auto value = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        samples.push_back(static_cast<float>(value) / 32768.0f);
      }
      return samples;
    }
    at += 8 + length + (length & 1);
  }
  return {};
}

// The clock (steady, in microseconds) of the first sample of the recordings; 0 while the audio
// has not started.
double recordingStart(const std::vector<QJsonObject> &record)
{
  for (const QJsonObject &line : record) {
    if (line.value("event").toString() == "audio") {
      return line.value("clock").toDouble();
    }
  }
  return 0;
}

// The second gate, opened once the first tone has arrived.
QString measureGate(const QString &gate)
{
  return gate + QStringLiteral(".measure");
}

bool openGate(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly);
}

// The starts of the tones the source played after the first.
std::vector<double> toneStarts(const std::vector<QJsonObject> &record)
{
  std::vector<double> starts;
  for (const QJsonObject &line : record) {
    if (line.value("event").toString() == "microphone" && line.value("sound").toString() == "tone") {
      starts.push_back(line.value("clock").toDouble());
    }
  }
  if (!starts.empty()) {
    starts.erase(starts.begin());
  }
  return starts;
}

} // namespace

QByteArray sourceScenario(const QString &gate)
{
  const auto tone = [](double at, const QByteArray &length) {
    return "{\"at\": " + QByteArray::number(at, 'f', 2) +
           ", \"microphone\": {\"tone\": " + QByteArray::number(kFrequency) +
           ", \"level\": " + QByteArray::number(kLevelDb) + length + "}}\n";
  };
  QByteArray scenario = "{\"startWhenExists\": \"" + gate.toUtf8() + "\"}\n" + tone(0.0, QByteArray()) +
                        "{\"startWhenExists\": \"" + measureGate(gate).toUtf8() +
                        "\"}\n{\"at\": 0.0, \"microphone\": \"silence\"}\n";
  for (int i = 0; i < kBursts; ++i) {
    scenario += tone(kFirstBurst + i * kBurstPeriod, ", \"seconds\": " + QByteArray::number(kBurstSeconds));
  }
  scenario += tone(kSteadyAt, QByteArray());
  return scenario;
}

QByteArray recipientScenario()
{
  return "{\"record\": {\"virtualMicrophone\": \"" + kRecording.toUtf8() + "\"}}\n";
}

std::int64_t recorded(GuiComputer &recipient)
{
  return static_cast<std::int64_t>(readWav(recipient.path(kRecording)).size());
}

double loudestAfter(GuiComputer &recipient, std::int64_t from, std::int64_t count, int timeoutMs)
{
  const QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    const std::vector<float> samples = readWav(recipient.path(kRecording));
    if (static_cast<std::int64_t>(samples.size()) >= from + count) {
      float loudest = 0;
      for (auto i = static_cast<std::size_t>(from); i < samples.size(); ++i) {
        loudest = std::max(loudest, std::fabs(samples[i]));
      }
      return loudest;
    }
    if (deadline.hasExpired()) {
      return -1;
    }
    QThread::msleep(50);
  }
}

MicrophoneFigures measure(GuiComputer &source, GuiComputer &recipient, const QString &gate, int timeoutMs)
{
  MicrophoneFigures figures;
  const QDeadlineTimer deadline(timeoutMs);
  if (!openGate(gate)) {
    figures.error = QStringLiteral("cannot open the gate %1").arg(gate);
    return figures;
  }
  // The session carries sound once the tone reaches the recipient's virtual microphone.
  for (;;) {
    const std::vector<float> heard = readWav(recipient.path(kRecording));
    const auto recent = std::span<const float>(heard).last(std::min<std::size_t>(heard.size(), 4800));
    if (std::any_of(recent.begin(), recent.end(), [](float x) { return std::fabs(x) >= kOnsetThreshold; })) {
      break;
    }
    if (deadline.hasExpired()) {
      figures.error = QStringLiteral("the tone never reached the recipient's virtual microphone (%1 samples)")
                          .arg(heard.size());
      return figures;
    }
    QThread::msleep(50);
  }
  if (!openGate(measureGate(gate))) {
    figures.error = QStringLiteral("cannot open the gate %1").arg(measureGate(gate));
    return figures;
  }

  // Wait until the source has played everything and the recipient has recorded the steady
  // tone's measured second.
  std::vector<double> starts;
  double startedAt = 0;
  std::vector<float> samples;
  for (;;) {
    starts = toneStarts(source.record());
    startedAt = recordingStart(recipient.record());
    if (starts.size() > kBursts && startedAt > 0) {
      samples = readWav(recipient.path(kRecording));
      const double steadyFrom = (starts[kBursts] - startedAt) * kRate / 1e6 + kSteadySettle * kRate;
      if (static_cast<double>(samples.size()) >= steadyFrom + kSteadySeconds * kRate) {
        break;
      }
    }
    if (deadline.hasExpired()) {
      figures.error = QStringLiteral("the source played %1 tones and the recipient recorded %2 samples")
                          .arg(starts.size())
                          .arg(readWav(recipient.path(kRecording)).size());
      return figures;
    }
    QThread::msleep(100);
  }

  for (int i = 0; i < kBursts; ++i) {
    const double from = (starts[static_cast<std::size_t>(i)] - startedAt) * kRate / 1e6;
    if (from < 0) {
      figures.error = QStringLiteral("a burst began before the recipient's recording");
      return figures;
    }
    // The onset must come before the next burst.
    const auto end = std::min(samples.size(), static_cast<std::size_t>(from + kBurstPeriod * kRate));
    const std::ptrdiff_t onset = toneOnset(std::span<const float>(samples).first(end),
                                           static_cast<std::size_t>(from), kOnsetThreshold);
    if (onset >= 0) {
      figures.latenciesMs.push_back((static_cast<double>(onset) - from) * 1000.0 / kRate);
    }
  }
  if (figures.latenciesMs.empty()) {
    figures.error = QStringLiteral("no burst was heard at the recipient's virtual microphone");
    return figures;
  }
  std::vector<double> sorted = figures.latenciesMs;
  std::sort(sorted.begin(), sorted.end());
  figures.latencyMedianMs = sorted[sorted.size() / 2];
  figures.latencyMaxMs = sorted.back();

  const auto steadyFrom =
      static_cast<std::size_t>((starts[kBursts] - startedAt) * kRate / 1e6 + kSteadySettle * kRate);
  std::vector<SineFit> fits = fitSineSegments(
      std::span<const float>(samples).subspan(steadyFrom, static_cast<std::size_t>(kSteadySeconds * kRate)),
      kRate, kFrequency - 100, kFrequency + 100, 4800);
  std::sort(fits.begin(), fits.end(), [](const SineFit &a, const SineFit &b) { return a.snrDb < b.snrDb; });
  figures.snrMedianDb = fits[fits.size() / 2].snrDb;
  figures.snrWorstDb = fits.front().snrDb;
  std::sort(fits.begin(), fits.end(),
            [](const SineFit &a, const SineFit &b) { return a.frequency < b.frequency; });
  figures.frequency = fits[fits.size() / 2].frequency;
  return figures;
}

} // namespace shared_microphone
