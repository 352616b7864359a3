// The whole system as two people use it: two built Tolvane programs (each starting its own
// tolvane-core), each in a network namespace of its own joined by a veth pair and shown on a
// virtual X server of its own, driven only through their pages' controls and their native
// prompts, on simulated Macs whose input comes from scenario files and whose records say what
// each saw.
#include "support/system/SharedMicrophone.h"
#include "support/system/TwoGuiComputers.h"

#include "demo/DemoScenario.h"

#include <QFile>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <iostream>
#include <unistd.h>

namespace {

constexpr const char *kTyped = "tolvane";
constexpr const char *kCopied = "copied on the desk";
// Event types in a simulated Mac's record.
constexpr int kMouseMoved = 5;
constexpr int kKeyDown = 10;
// How far in from its left edge a pointer that came over the desk's right edge lands.
constexpr int kEdgeBand = 120;
constexpr int kRecordMs = 60000;
// After the stop: what was recorded just before it may still reach the file first; the half
// second after that must be silent (below -60 dB of full scale).
constexpr std::int64_t kSettleSamples = 48000 / 5;
constexpr std::int64_t kSilentSamples = 48000 / 2;
constexpr double kSilence = 0.001;
// The tone arrives within 2 Hz of its frequency: a receiver shrinking its queue plays up to 0.2 %
// fast, exactly 2 Hz at 1 kHz, and the fit of a 100 ms segment may be a hundredth of a hertz off.
constexpr double kFrequencyTolerance = 2.0 + 0.05;

bool injected(const QJsonObject &line, int type)
{
  const QString event = line.value("event").toString();
  return (event == "quartz" || event == "hid") && line.value("type").toInt() == type;
}

// The desk's scenario: nothing happens until the test opens the gate (once the laptop is in the
// layout and connected); then the text is copied and the same round repeats, so that a round
// that met the laptop still reconnecting is followed by one that shows everything: over the
// right edge, a little further, the word typed, and back over the laptop's left edge. Its
// microphone hears silence until the test opens the second gate, once the microphone is shared.
QByteArray deskScenario(const QString &gate, const QString &soundGate)
{
  QByteArray scenario =
      "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, \"main\": true}\n"
      "{\"startWhenExists\": \"" +
      gate.toUtf8() + "\"}\n{\"at\": 0.0, \"clipboard\": \"" + kCopied + "\"}\n";
  for (int round = 0; round < 10; ++round) {
    scenario += brimlock::demo::crossingRound(0.2 + 1.5 * round, kTyped, false, 3000);
  }
  return scenario + shared_microphone::sourceScenario(soundGate);
}

// What the laptop's Mac saw: where the pointer arrived, the letters typed after it, the text its
// pasteboard got.
struct LaptopAccount
{
  QString arrivedAt;
  QString typed;
  QString clipboard;

  bool complete() const { return !arrivedAt.isEmpty() && typed.contains(kTyped) && clipboard == kCopied; }
};

LaptopAccount readLaptop(const std::vector<QJsonObject> &record)
{
  LaptopAccount account;
  for (const QJsonObject &line : record) {
    if (account.arrivedAt.isEmpty() && injected(line, kMouseMoved) && line.value("x").toInt() < kEdgeBand) {
      account.arrivedAt =
          QStringLiteral("(%1, %2)").arg(line.value("x").toInt()).arg(line.value("y").toInt());
    } else if (!account.arrivedAt.isEmpty() && injected(line, kKeyDown)) {
      for (const auto &[letter, code] : brimlock::demo::letterKeyCodes()) {
        if (code == line.value("keyCode").toInt()) {
          account.typed += QLatin1Char(letter);
        }
      }
    }
    if (line.value("event").toString() == "pasteboard") {
      account.clipboard = line.value("flavours").toObject().value("public.utf8-plain-text").toString();
    }
  }
  return account;
}

TEST(WholeSystemTest, TwoPeopleShareKeyboardMouseClipboardAndMicrophoneThroughTheirGuis)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the whole-system test shows the web engine, which is not run under AddressSanitizer";
#endif
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the whole-system test needs root: it puts each GUI in a network namespace of its own";
  }
  TwoGuiComputers computers;
  ASSERT_TRUE(computers.ok()) << computers.error().toStdString();
  GuiComputer &desk = computers.desk();
  GuiComputer &laptop = computers.laptop();
  const QString gate = desk.path(QStringLiteral("go"));
  const QString soundGate = desk.path(QStringLiteral("sound"));
  ASSERT_TRUE(desk.writeFile(QStringLiteral("scenario.jsonl"), deskScenario(gate, soundGate)));
  ASSERT_TRUE(laptop.writeFile(QStringLiteral("scenario.jsonl"), shared_microphone::recipientScenario()));
  const auto why = [&] { return computers.error().toStdString() + "\n" + computers.report().toStdString(); };

  ASSERT_TRUE(computers.start(QStringLiteral(TOLVANE_PATH))) << why();
  ASSERT_TRUE(computers.shareKeyboardAndMouse()) << why();

  // The desk's person now copies a text, moves over to the laptop and types.
  ASSERT_TRUE(desk.writeFile(QStringLiteral("go"), "go\n"));
  LaptopAccount account;
  const bool arrived = computers.waitUntil(
      [&] {
        account = readLaptop(laptop.record());
        return account.complete();
      },
      kRecordMs);
  EXPECT_TRUE(arrived) << "the laptop's Mac saw the pointer arrive at " << account.arrivedAt.toStdString()
                       << ", the keys \"" << account.typed.toStdString() << "\" and the clipboard \""
                       << account.clipboard.toStdString() << "\"\n"
                       << computers.report().toStdString();
  std::cout << "laptop: the desk's pointer arrived at " << account.arrivedAt.toStdString() << ", typed \""
            << account.typed.left(7).toStdString() << "\", pasteboard \"" << account.clipboard.toStdString()
            << "\"\n";

  // Then the desk's microphone goes to the laptop; a 1 kHz tone is played into it.
  ASSERT_TRUE(computers.pairAudio()) << why();
  ASSERT_TRUE(computers.shareMicrophone()) << why();
  const MicrophoneFigures heard = shared_microphone::measure(desk, laptop, soundGate, kRecordMs);
  ASSERT_TRUE(heard.error.isEmpty()) << heard.error.toStdString() << "\n" << why();
  const auto figure = [](double value, int decimals) {
    return QString::number(value, 'f', decimals).toStdString();
  };
  std::cout << "desk: a 1000 Hz tone played into its microphone, in bursts, then steady\n"
            << "laptop: its virtual microphone heard " << figure(heard.frequency, 2) << " Hz at an SNR of "
            << figure(heard.snrMedianDb, 1) << " dB (worst 100 ms: " << figure(heard.snrWorstDb, 1)
            << " dB); from the desk's mouth to it " << figure(heard.latencyMedianMs, 1) << " ms median, "
            << figure(heard.latencyMaxMs, 1) << " ms at most (" << heard.latenciesMs.size() << " bursts)\n";
  EXPECT_NEAR(heard.frequency, 1000.0, kFrequencyTolerance);
  EXPECT_GT(heard.snrMedianDb, 25.0);
  // Both pages still show the session the tone went through.
  EXPECT_TRUE(desk.page().shows(QStringLiteral("Audio sharing is active"), 0));
  EXPECT_TRUE(laptop.page().shows(QStringLiteral("Audio sharing is active"), 0));

  const QString folder =
      computers.screenshots(QStringLiteral(TOLVANE_BUILD_DIR "/screenshots"), QStringLiteral("system"));
  EXPECT_FALSE(folder.isEmpty());
  std::cout << "screenshots: " << folder.toStdString() << "/system-desk.png and system-laptop.png\n";

  // Once the desk stops sharing, the laptop's virtual microphone is silent while the desk's
  // microphone still hears the tone.
  ASSERT_TRUE(computers.stopSharingMicrophone()) << why();
  const std::int64_t stoppedAt = shared_microphone::recorded(laptop);
  const double loudest =
      shared_microphone::loudestAfter(laptop, stoppedAt + kSettleSamples, kSilentSamples, kRecordMs);
  EXPECT_GE(loudest, 0.0) << "the laptop's virtual microphone recorded nothing after the stop";
  EXPECT_LT(loudest, kSilence) << "the laptop's virtual microphone still heard something after the stop";
  std::cout << "laptop: after the stop its virtual microphone's loudest sample was " << loudest
            << " of full scale\n";
}

} // namespace
