// The whole system as two people use it: two built Tolvane programs (each starting its own
// tolvane-core), each in a network namespace of its own joined by a veth pair and shown on a
// virtual X server of its own, driven only through their pages' controls and their native
// prompts, on simulated Macs whose input comes from scenario files and whose records say what
// each saw.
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

bool injected(const QJsonObject &line, int type)
{
  const QString event = line.value("event").toString();
  return (event == "quartz" || event == "hid") && line.value("type").toInt() == type;
}

// The desk's scenario: nothing happens until the test opens the gate (once the laptop is in the
// layout and connected); then the text is copied and the same round repeats, so that a round
// that met the laptop still reconnecting is followed by one that shows everything: over the
// right edge, a little further, the word typed, and back over the laptop's left edge.
QByteArray deskScenario(const QString &gate)
{
  QByteArray scenario =
      "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, \"main\": true}\n"
      "{\"startWhenExists\": \"" +
      gate.toUtf8() + "\"}\n{\"at\": 0.0, \"clipboard\": \"" + kCopied + "\"}\n";
  for (int round = 0; round < 40; ++round) {
    scenario += brimlock::demo::crossingRound(0.2 + 1.5 * round, kTyped, false, 3000);
  }
  return scenario;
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

TEST(WholeSystemTest, TwoPeopleShareAKeyboardMouseAndClipboardThroughTheirGuis)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the whole-system test shows the web engine, which is not run under the sanitizers";
#endif
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the whole-system test needs root: it puts each GUI in a network namespace of its own";
  }
  TwoGuiComputers computers;
  ASSERT_TRUE(computers.ok()) << computers.error().toStdString();
  GuiComputer &desk = computers.desk();
  GuiComputer &laptop = computers.laptop();
  const QString gate = desk.path(QStringLiteral("go"));
  ASSERT_TRUE(desk.writeFile(QStringLiteral("scenario.jsonl"), deskScenario(gate)));
  ASSERT_TRUE(laptop.writeFile(QStringLiteral("scenario.jsonl"), "# the laptop's Mac is only recorded\n"));

  ASSERT_TRUE(computers.start(QStringLiteral(TOLVANE_PATH))) << computers.error().toStdString() << "\n"
                                                             << computers.report().toStdString();
  ASSERT_TRUE(computers.shareKeyboardAndMouse()) << computers.error().toStdString() << "\n"
                                                 << computers.report().toStdString();

  // The desk's person now copies a text and moves over to the laptop and types.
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
  std::cout << "laptop: pointer arrived at " << account.arrivedAt.toStdString() << ", typed \""
            << account.typed.left(7).toStdString() << "\", clipboard \"" << account.clipboard.toStdString()
            << "\"\n";

  const QString folder =
      computers.screenshots(QStringLiteral(TOLVANE_BUILD_DIR "/screenshots"), QStringLiteral("system"));
  EXPECT_FALSE(folder.isEmpty());
  std::cout << "screenshots: " << folder.toStdString() << "/system-desk.png, system-laptop.png\n";
}

} // namespace
