// Two core programs on loopback, one in server mode and one in client mode,
// each with its own folders and its own GUI link: the client connects, both
// report it, and a server that goes away is retried by the client. With the
// simulated Mac's scenario hook, the server's pointer, buttons, wheel and keys
// reach the client's simulated display, and so does its clipboard, in plain text and
// over TLS with each side pinning the other's certificate fingerprint.
#include "net/FingerprintDatabase.h"
#include "net/SecureUtils.h"
#include "support/CoreProcess.h"
#include "support/LoopbackPort.h"
#include "support/QtApplication.h"
#include "support/WirePeerServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>

namespace {

// A certificate and key of one side in one PEM file, and its SHA-256 fingerprint.
Fingerprint makeCertificate(const QString &path)
{
  brimlock::generatePemSelfSignedCert(path, 2048);
  return brimlock::pemFileFingerprint(path, QCryptographicHash::Sha256);
}

// Writes the one fingerprint a side trusts into its trust file ("trusted-servers" or
// "trusted-clients" in the "tls" folder beside its settings).
void trust(const CoreProcess &side, const QString &file, const Fingerprint &fingerprint)
{
  FingerprintDatabase db;
  db.addTrusted(fingerprint);
  ASSERT_TRUE(db.write(side.path("tls/" + file)));
}

class ClientServerModesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ensureQtApplication("tolvane_e2e_tests");
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    const QByteArray port = QByteArray::number(m_port);
    ASSERT_TRUE(
        m_server.write("server.conf", "section: links\ns:\n  right = laptop\nlaptop:\n  left = s\nend\n"));
    ASSERT_TRUE(m_server.write("settings.conf", "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + port +
                                                    "\n" + security(m_server) +
                                                    "[server]\nexternalConfig=true\n"
                                                    "externalConfigFile=" +
                                                    m_server.path("server.conf").toUtf8() +
                                                    "\n[computer_s]\nname=s\n[computer_laptop]\nname=laptop\n"
                                                    "[log]\nlevel=DEBUG\n"));
    ASSERT_TRUE(m_client.write("settings.conf", "[core]\ncomputerName=laptop\n" + security(m_client) +
                                                    "[client]\nremoteHost=127.0.0.1:" + port +
                                                    "\n[log]\nlevel=DEBUG\n"));
  }

  virtual bool tls() const { return false; }

  // The security section of one side: plain text, or TLS with its own certificate and peer
  // fingerprints checked.
  QByteArray security(const CoreProcess &side) const
  {
    if (!tls()) {
      return "[security]\ntlsEnabled=false\n";
    }
    return "[security]\ntlsEnabled=true\ncheckPeerFingerprints=true\ncertificate=" +
           side.path("tls/own.pem").toUtf8() + "\n";
  }

  int m_port = 0;
  CoreProcess m_server{TOLVANE_CORE_PATH};
  CoreProcess m_client{TOLVANE_CORE_PATH};
};

TEST_F(ClientServerModesTest, ClientConnectsToTheServerAndComesBackAfterItLeaves)
{
  ASSERT_TRUE(m_server.start("server")) << m_server.output();
  ASSERT_TRUE(m_client.start("client")) << m_client.output();
  ASSERT_TRUE(m_client.waitForReport("connectionState=Connected")) << m_client.output();

  // The server goes; the client reports it and keeps trying every second.
  EXPECT_TRUE(m_server.stop()) << m_server.output();
  ASSERT_TRUE(m_client.waitForReport("connectionState=Disconnected")) << m_client.output();
  ASSERT_TRUE(m_client.waitForReport("retryIn=1")) << m_client.output();

  EXPECT_TRUE(m_client.stop()) << m_client.output();
}

TEST_F(ClientServerModesTest, ClientUnknownToTheServerIsRefusedAndKeepsTrying)
{
  ASSERT_TRUE(m_client.write("settings.conf", "[core]\ncomputerName=stranger\n[security]\ntlsEnabled=false\n"
                                              "[client]\nremoteHost=127.0.0.1:" +
                                                  QByteArray::number(m_port) + "\n[log]\nlevel=DEBUG\n"));
  ASSERT_TRUE(m_server.start("server")) << m_server.output();
  ASSERT_TRUE(m_client.start("client")) << m_client.output();
  ASSERT_TRUE(m_client.waitForReport("connectionRefused=UnknownClient")) << m_client.output();
  ASSERT_TRUE(m_client.waitForReport("retryIn=1")) << m_client.output();
  ASSERT_TRUE(m_client.waitForReport("connectionRefused=UnknownClient")) << m_client.output();
  EXPECT_TRUE(m_client.stop()) << m_client.output();
  EXPECT_TRUE(m_server.stop()) << m_server.output();
}

// Waits for a line of one side's record after the first `from` that matches; fails the test
// when none comes.
std::size_t expectRecord(CoreProcess &side, const std::function<bool(const QJsonObject &)> &matches,
                         std::size_t from, const char *what)
{
  const std::size_t at = side.waitForRecord(matches, from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "not in the record: " << what << "\n" << side.output();
  }
  return at;
}

// What the client's simulated Mac was given to do, by the Quartz or the HID path.
bool injected(const QJsonObject &line, int type)
{
  const QString event = line.value("event").toString();
  return (event == "quartz" || event == "hid") && line.value("type").toInt() == type;
}

constexpr int kMouseMoved = 5;
constexpr int kLeftMouseDown = 1;
constexpr int kLeftMouseUp = 2;
constexpr int kKeyDown = 10;
constexpr int kKeyUp = 11;
constexpr int kFlagsChanged = 12;
constexpr int kScrollWheel = 22;
constexpr int kShiftFlag = 0x20000;
constexpr int kKeyA = 0;
// Shift, Control, Option and Command in an event's flags.
constexpr int kModifierFlags = 0x1e0000;

// The same pair, in plain text and over TLS where each side has its own certificate and
// trusts only the other's fingerprint.
class ClientServerInputTest : public ClientServerModesTest, public ::testing::WithParamInterface<bool>
{
protected:
  void SetUp() override
  {
    ClientServerModesTest::SetUp();
    if (tls()) {
      ASSERT_TRUE(QDir().mkpath(m_server.path("tls")));
      ASSERT_TRUE(QDir().mkpath(m_client.path("tls")));
      m_serverFingerprint = makeCertificate(m_server.path("tls/own.pem"));
      m_clientFingerprint = makeCertificate(m_client.path("tls/own.pem"));
      ASSERT_TRUE(m_serverFingerprint.isValid());
      ASSERT_TRUE(m_clientFingerprint.isValid());
      trust(m_server, "trusted-clients", m_clientFingerprint);
      trust(m_client, "trusted-servers", m_serverFingerprint);
    }
  }

  bool tls() const override { return GetParam(); }

  Fingerprint m_serverFingerprint;
  Fingerprint m_clientFingerprint;
};

INSTANTIATE_TEST_SUITE_P(PlainAndTls, ClientServerInputTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Tls" : "Plain");
                         });

TEST_P(ClientServerInputTest, TheServersInputReachesTheClientPastTheRightEdge)
{
  // The server's input repeats in rounds, so that the rounds fed once the client is connected
  // show every kind of input: over the right edge, a little further, a click, a wheel step, a
  // Shift+A and back over the left edge by 80 pixels.
  QByteArray scenario = "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, "
                        "\"main\": true}\n{\"startAfterTap\": true}\n"
                        "{\"at\": 0.5, \"clipboard\": \"shared from s\"}\n";
  for (int round = 0; round < 60; ++round) {
    const auto at = [round](double offset) { return QByteArray::number(1.0 + round + offset, 'f', 2); };
    scenario += "{\"at\": " + at(0.0) + ", \"move\": [3000, 0]}\n";
    scenario += "{\"at\": " + at(0.1) + ", \"move\": [20, 10]}\n";
    scenario += "{\"at\": " + at(0.2) + ", \"button\": 0, \"down\": true}\n";
    scenario += "{\"at\": " + at(0.25) + ", \"button\": 0, \"down\": false}\n";
    scenario += "{\"at\": " + at(0.3) + ", \"wheel\": [1, 0]}\n";
    scenario += "{\"at\": " + at(0.4) + ", \"flags\": 131072}\n";
    scenario += "{\"at\": " + at(0.45) + ", \"key\": 0, \"down\": true, \"flags\": 131072}\n";
    scenario += "{\"at\": " + at(0.5) + ", \"key\": 0, \"down\": false, \"flags\": 131072}\n";
    scenario += "{\"at\": " + at(0.55) + ", \"flags\": 0}\n";
    scenario += "{\"at\": " + at(0.7) + ", \"move\": [-100, 0]}\n";
  }
  ASSERT_TRUE(m_server.write("scenario.jsonl", scenario));
  ASSERT_TRUE(m_client.write(
      "scenario.jsonl",
      "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 800, \"main\": true}\n"));

  ASSERT_TRUE(m_server.start("server", CoreProcess::Ipc | CoreProcess::Scenario)) << m_server.output();
  ASSERT_TRUE(m_client.start("client", CoreProcess::Ipc | CoreProcess::Scenario)) << m_client.output();
  ASSERT_TRUE(m_client.waitForReport("connectionState=Connected")) << m_client.output();
  ASSERT_TRUE(m_server.waitForReport("connectionState=Connected")) << m_server.output();
  if (tls()) {
    // Each side saw the other's pinned certificate over a TLS link.
    EXPECT_TRUE(m_client.reported("peerFingerprint=" +
                                  brimlock::formatSSLFingerprint(m_serverFingerprint.digest, false)));
    EXPECT_TRUE(m_server.reported("peerFingerprint=" +
                                  brimlock::formatSSLFingerprint(m_clientFingerprint.digest, false)));
    EXPECT_TRUE(m_client.reportedStartingWith("secureSocket=TLS"));
    EXPECT_TRUE(m_server.reportedStartingWith("secureSocket=TLS"));
  }

  // The pointer enters at the client's left edge, at the height mapped from the server's
  // (the middle of 1080 is the middle of 800).
  const std::size_t entered = expectRecord(
      m_client,
      [](const QJsonObject &line) {
        return injected(line, kMouseMoved) && line.value("x").toInt() < 100 &&
               std::abs(line.value("y").toInt() - 400) < 100;
      },
      0, "a mouse move at the left edge");
  ASSERT_NE(entered, std::string::npos);

  const std::size_t clicked = expectRecord(
      m_client, [](const QJsonObject &line) { return injected(line, kLeftMouseDown); }, entered,
      "a left button press");
  expectRecord(
      m_client, [](const QJsonObject &line) { return injected(line, kLeftMouseUp); }, clicked,
      "a left button release");
  expectRecord(
      m_client, [](const QJsonObject &line) { return injected(line, kScrollWheel); }, entered,
      "a wheel step");

  // Shift+A arrives as an A with Shift held: in its flags or as a Shift key pressed before it.
  bool shifted = false;
  const std::size_t typed = expectRecord(
      m_client,
      [&shifted](const QJsonObject &line) {
        if ((injected(line, kFlagsChanged) || injected(line, kKeyDown)) &&
            (line.value("flags").toInt() & kShiftFlag) != 0) {
          shifted = true;
        }
        return injected(line, kKeyDown) && line.value("keyCode").toInt() == kKeyA;
      },
      entered, "the key A");
  if (typed != std::string::npos) {
    const QJsonObject line = m_client.record()[typed];
    EXPECT_TRUE(shifted || (line.value("flags").toInt() & kShiftFlag) != 0)
        << QJsonDocument(line).toJson().toStdString();
    expectRecord(
        m_client,
        [](const QJsonObject &line) {
          return injected(line, kKeyUp) && line.value("keyCode").toInt() == kKeyA;
        },
        typed, "the key A released");
  }

  // The server's clipboard went with the pointer.
  expectRecord(
      m_client,
      [](const QJsonObject &line) {
        return line.value("event").toString() == "pasteboard" &&
               line.value("flavours").toObject().value("public.utf8-plain-text").toString() ==
                   "shared from s";
      },
      0, "the server's clipboard text");

  // Back over the client's left edge, the pointer is shown again on the server (hidden while it
  // was away), placed by the overshoot in from its right edge at the height it left.
  const std::size_t hidden = expectRecord(
      m_server, [](const QJsonObject &line) { return line.value("event").toString() == "hideCursor"; }, 0,
      "the cursor hidden");
  ASSERT_NE(hidden, std::string::npos);
  expectRecord(
      m_server, [](const QJsonObject &line) { return line.value("event").toString() == "showCursor"; },
      hidden, "the cursor shown again");
  expectRecord(
      m_server,
      [](const QJsonObject &line) {
        return line.value("event").toString() == "warp" && line.value("x").toInt() >= 1800 &&
               line.value("x").toInt() < 1920 && std::abs(line.value("y").toInt() - 554) < 60;
      },
      hidden, "a warp in from the right edge");

  EXPECT_TRUE(m_client.stop()) << m_client.output();
  EXPECT_TRUE(m_server.stop()) << m_server.output();
}

// Keys and buttons a server pressed on a client and never released, read from
// the client's record: "key <code>" for keys still down, "button <n>" for
// mouse buttons (Quartz types: 1/2 left, 3/4 right, 25/26 other), "flags <mask>"
// when modifier flags are still set.
std::vector<std::string> heldAtTheEnd(const std::vector<QJsonObject> &record)
{
  std::map<int, bool> keys;
  std::map<int, int> buttons;
  int flags = 0;
  for (const QJsonObject &line : record) {
    const QString event = line.value("event").toString();
    if (event != "quartz" && event != "hid") {
      continue;
    }
    const int type = line.value("type").toInt();
    if (type == kKeyDown || type == kKeyUp) {
      keys[line.value("keyCode").toInt()] = type == kKeyDown;
    } else if (type == kFlagsChanged) {
      flags = line.value("flags").toInt() & kModifierFlags;
    } else if (type == 1 || type == 3 || type == 25) {
      ++buttons[type];
    } else if (type == 2 || type == 4 || type == 26) {
      --buttons[type - 1];
    }
  }
  std::vector<std::string> held;
  for (const auto &[code, down] : keys) {
    if (down) {
      held.push_back("key " + std::to_string(code));
    }
  }
  for (const auto &[type, count] : buttons) {
    if (count > 0) {
      held.push_back("button " + std::to_string(type));
    }
  }
  if (flags != 0) {
    held.push_back("flags " + std::to_string(flags));
  }
  return held;
}

// What the core injected into its computer and has not released, once its record shows nothing
// held or a while has passed (releases follow the event that causes them a moment later).
std::vector<std::string> heldOnceSettled(CoreProcess &core)
{
  QElapsedTimer timer;
  timer.start();
  std::vector<std::string> held = heldAtTheEnd(core.record());
  while (!held.empty() && timer.elapsed() < 30000) {
    QThread::msleep(50);
    held = heldAtTheEnd(core.record());
  }
  return held;
}

// The held names on one line, for a failure message.
std::string describeHeld(const std::vector<std::string> &held)
{
  std::string names;
  for (const std::string &name : held) {
    names += " [" + name + "]";
  }
  return names;
}

// A client core under a scripted server: whatever ends the link or the
// program, nothing the server pressed stays down on the client's computer,
// also keys pressed before the server ever entered.
class ClientReleaseTest : public ::testing::Test
{
protected:
  // The client knows three servers and goes back to the first after each lost
  // link; each server serves once and is gone after its link ends, so the
  // next link comes up on the next one.
  void SetUp() override
  {
    ensureQtApplication("tolvane_e2e_tests");
    QByteArray hosts;
    for (auto &server : m_servers) {
      server = std::make_unique<WirePeerServer>([] {});
      const int port = server->listen();
      ASSERT_NE(port, 0);
      hosts += (hosts.isEmpty() ? "" : ",") + QByteArray("127.0.0.1:") + QByteArray::number(port);
    }
    ASSERT_TRUE(m_client.write("settings.conf", "[core]\ncomputerName=laptop\n[security]\ntlsEnabled=false\n"
                                                "[client]\nremoteHost=\"" +
                                                    hosts + "\"\n[log]\nlevel=DEBUG\n"));
    ASSERT_TRUE(m_client.write(
        "scenario.jsonl",
        "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 800, \"main\": true}\n"));
  }

  // Takes the client's connection on that server through the hand-shake, then
  // presses A before entering, Shift and the left button after.
  void connectAndPress(WirePeerServer &server)
  {
    ASSERT_FALSE(server.waitFor("connected 1").isEmpty());
    server.command("send 1 kMsgHello Quillet 1 8");
    ASSERT_FALSE(server.waitFor("packet 1 .*").isEmpty()) << "the hello reply";
    server.command("send 1 kMsgCResetOptions");
    server.command("send 1 kMsgDSetOptions -");
    server.command("send 1 kMsgDKeyDown 0x61 0 38 en");
    server.command("send 1 kMsgCEnter 640 400 1 0");
    server.command("send 1 kMsgDKeyDown 0xefe1 0 50 en");
    server.command("send 1 kMsgDMouseDown 1");
    ASSERT_TRUE(m_client.waitForReport("connectionState=Connected")) << m_client.output();
    ASSERT_NE(m_client.waitForRecord([](const QJsonObject &line) { return injected(line, kLeftMouseDown); },
                                     m_recordSeen),
              std::string::npos)
        << "the left button pressed\n"
        << m_client.output();
    const std::vector<std::string> held = heldAtTheEnd(m_client.record());
    EXPECT_NE(std::find(held.begin(), held.end(), "key " + std::to_string(kKeyA)), held.end());
    EXPECT_NE(std::find(held.begin(), held.end(), "button 1"), held.end());
  }

  // Waits until the record shows nothing held any more.
  void expectNothingHeld(const char *after)
  {
    const std::vector<std::string> held = heldOnceSettled(m_client);
    EXPECT_TRUE(held.empty()) << after << ": still held:" << describeHeld(held) << "\n" << m_client.output();
    m_recordSeen = m_client.record().size();
  }

  std::unique_ptr<WirePeerServer> m_servers[3];
  CoreProcess m_client{TOLVANE_CORE_PATH};
  std::size_t m_recordSeen = 0;
};

TEST_F(ClientReleaseTest, NothingStaysHeldWhenTheLinkEndsOrTheProgramIsTerminated)
{
  ASSERT_TRUE(m_client.start("client", CoreProcess::Ipc | CoreProcess::Scenario)) << m_client.output();

  // The server closes the link.
  connectAndPress(*m_servers[0]);
  m_servers[0]->command("close 1");
  ASSERT_TRUE(m_client.waitForReport("connectionState=Disconnected")) << m_client.output();
  m_servers[0].reset();
  expectNothingHeld("the server closed the link");

  // The server says goodbye.
  connectAndPress(*m_servers[1]);
  m_servers[1]->command("send 1 kMsgCClose");
  ASSERT_TRUE(m_client.waitForReport("connectionState=Disconnected")) << m_client.output();
  m_servers[1].reset();
  expectNothingHeld("the server said goodbye");

  // SIGTERM while the keys and the button are held.
  connectAndPress(*m_servers[2]);
  ASSERT_TRUE(m_client.signal(SIGTERM)) << m_client.output();
  EXPECT_TRUE(m_client.waitForExit()) << m_client.output();
  EXPECT_EQ(m_client.exitCode(), 0) << m_client.output();
  expectNothingHeld("SIGTERM");
}

// Keys and buttons held across switches and link ends, with both cores on their simulated Macs:
// whatever happens, nothing stays held on either computer, and the server keeps the pointer on the
// client while a button is held there.
//
// The long run repeats its rounds TOLVANE_SWITCH_ROUNDS times (two switches each); the suite runs a
// short form, the full form is 500 rounds (1,000 switches):
//   TOLVANE_SWITCH_ROUNDS=500 build/tests/e2e/tolvane_e2e_tests --gtest_filter='HeldInputTest.*'
class HeldInputTest : public ClientServerModesTest
{
protected:
  void SetUp() override
  {
    ClientServerModesTest::SetUp();
    ASSERT_TRUE(m_client.write("scenario.jsonl", "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1280, "
                                                 "\"height\": 800, \"main\": true}\n"));
  }

  // Starts both cores on their simulated Macs, the server with the timed input given (its times
  // count from the server's event tap), and waits until they are connected.
  void start(const QByteArray &serverInput)
  {
    ASSERT_TRUE(
        m_server.write("scenario.jsonl", "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, "
                                         "\"height\": 1080, \"main\": true}\n{\"startAfterTap\": true}\n" +
                                             serverInput));
    ASSERT_TRUE(m_server.start("server", CoreProcess::Ipc | CoreProcess::Scenario)) << m_server.output();
    ASSERT_TRUE(m_server.waitForReport("connectionState=Listening")) << m_server.output();
    ASSERT_TRUE(m_client.start("client", CoreProcess::Ipc | CoreProcess::Scenario)) << m_client.output();
    ASSERT_TRUE(m_client.waitForReport("connectionState=Connected")) << m_client.output();
  }

  static QByteArray at(double seconds) { return "{\"at\": " + QByteArray::number(seconds, 'f', 3) + ", "; }
};

// The server goes without a word (as when its computer loses the network) while Shift, A and the
// left button are held on the client: the client lets go of all of them.
TEST_F(HeldInputTest, ALinkDroppedWhileKeysAndAButtonAreHeldLeavesNothingDownOnTheClient)
{
  // Each round goes over, presses and, seconds later, lets go and comes back: the first round
  // after the client's link is up is the one the test ends.
  QByteArray input;
  for (int round = 0; round < 15; ++round) {
    const double t = 1.0 + round * 4.0;
    input += at(t) + "\"move\": [3000, 0]}\n" + at(t + 0.2) + "\"flags\": 131072}\n" + at(t + 0.3) +
             "\"key\": 0, \"down\": true, \"flags\": 131072}\n" + at(t + 0.4) +
             "\"button\": 0, \"down\": true}\n" + at(t + 3.6) + "\"button\": 0, \"down\": false}\n" +
             at(t + 3.7) + "\"key\": 0, \"down\": false, \"flags\": 131072}\n" + at(t + 3.8) +
             "\"flags\": 0}\n" + at(t + 3.9) + "\"move\": [-3000, 0]}\n";
  }
  start(input);
  ASSERT_NE(m_client.waitForRecord([](const QJsonObject &line) { return injected(line, kLeftMouseDown); }),
            std::string::npos)
      << m_client.output();
  const std::vector<std::string> before = heldAtTheEnd(m_client.record());
  EXPECT_EQ(before.size(), 3u) << "held before the drop:" << describeHeld(before);

  ASSERT_TRUE(m_server.signal(SIGKILL));
  ASSERT_TRUE(m_server.waitForExit());
  ASSERT_TRUE(m_client.waitForReport("connectionState=Disconnected")) << m_client.output();
  const std::vector<std::string> held = heldOnceSettled(m_client);
  EXPECT_TRUE(held.empty()) << "still held on the client:" << describeHeld(held) << "\n" << m_client.output();
  EXPECT_TRUE(m_client.stop()) << m_client.output();
}

// Rounds of: over to the client; a key, a shifted key and a right click there; the left button
// pressed and the pointer pushed back while it is held (the pointer stays on the client), the
// button released and the pointer back on the server; a key and a click on the server.
TEST_F(HeldInputTest, ManySwitchesWithKeysAndButtonsOnBothSidesEndWithNothingHeld)
{
  const int rounds = qEnvironmentVariableIsSet("TOLVANE_SWITCH_ROUNDS")
                         ? qEnvironmentVariableIntValue("TOLVANE_SWITCH_ROUNDS")
                         : 12;
  // The core asks the Mac for the buttons held now, as it would a real one, so a core that falls
  // behind judges a motion by a later state. The button is held half a second after the push, for
  // a busy core to handle the push while it is still down; and no button goes down again for a
  // while after the push back (the click on the server follows it by 0.19 s, the next round's
  // press by 0.65 s), so that a core that handles the push back late does not find a button down
  // (a core held up for half a second, with the whole suite starting beside it, lost a switch
  // back when the next press came a quarter of a second after the push back).
  constexpr double kRound = 1.2;
  // Time for the client to connect before the first round.
  constexpr double kStart = 3.5;
  QByteArray input;
  for (int round = 0; round < rounds; ++round) {
    const double t = kStart + round * kRound;
    input += at(t) + "\"move\": [3000, 0]}\n";
    input += at(t + 0.02) + "\"move\": [200, 50]}\n";
    input += at(t + 0.04) + "\"key\": 0, \"down\": true, \"flags\": 0}\n";
    input += at(t + 0.05) + "\"key\": 0, \"down\": false, \"flags\": 0}\n";
    input += at(t + 0.06) + "\"flags\": 131072}\n";
    input += at(t + 0.07) + "\"key\": 11, \"down\": true, \"flags\": 131072}\n";
    input += at(t + 0.08) + "\"key\": 11, \"down\": false, \"flags\": 131072}\n";
    input += at(t + 0.09) + "\"flags\": 0}\n";
    input += at(t + 0.10) + "\"button\": 1, \"down\": true}\n";
    input += at(t + 0.11) + "\"button\": 1, \"down\": false}\n";
    input += at(t + 0.13) + "\"button\": 0, \"down\": true}\n";
    input += at(t + 0.15) + "\"move\": [-3000, 0]}\n";
    input += at(t + 0.65) + "\"button\": 0, \"down\": false}\n";
    input += at(t + 0.68) + "\"move\": [-3000, 0]}\n";
    input += at(t + 0.85) + "\"key\": 2, \"down\": true, \"flags\": 0}\n";
    input += at(t + 0.86) + "\"key\": 2, \"down\": false, \"flags\": 0}\n";
    input += at(t + 0.87) + "\"button\": 0, \"down\": true}\n";
    input += at(t + 0.88) + "\"button\": 0, \"down\": false}\n";
  }
  // A last visit shows that nothing held on the server keeps the pointer at home.
  const double end = kStart + rounds * kRound + 0.5;
  input += at(end) + "\"move\": [3000, 0]}\n";
  QElapsedTimer took;
  took.start();
  start(input);
  const std::vector<QJsonObject> fed = m_server.record();
  ASSERT_TRUE(std::none_of(fed.begin(), fed.end(), [](const QJsonObject &line) {
    return line.value("event").toString() == "input";
  })) << "the client connected after the first round began";

  const std::string there = "switch from \"s\" to \"laptop\"";
  const std::string back = "switch from \"laptop\" to \"s\"";
  const auto expectedThere = static_cast<std::size_t>(rounds) + 1;
  QElapsedTimer timer;
  timer.start();
  while (m_server.outputCount(there) < expectedThere && timer.elapsed() < (end + 30) * 1000) {
    m_client.output(); // what the client prints is taken as it goes
    QThread::msleep(100);
  }
  EXPECT_EQ(m_server.outputCount(there), expectedThere) << m_server.output();
  EXPECT_EQ(m_server.outputCount(back), static_cast<std::size_t>(rounds))
      << "a push back with the button held switched, or a switch back was lost";
  EXPECT_GE(m_server.outputCount("locked by mouse button"), static_cast<std::size_t>(rounds))
      << "the held button kept the pointer on the client";

  const std::vector<std::string> heldOnClient = heldOnceSettled(m_client);
  const std::vector<std::string> heldOnServer = heldOnceSettled(m_server);
  EXPECT_TRUE(heldOnClient.empty()) << "still held on the client:" << describeHeld(heldOnClient);
  EXPECT_TRUE(heldOnServer.empty()) << "still held on the server:" << describeHeld(heldOnServer);
  EXPECT_TRUE(m_client.stop()) << m_client.output();
  EXPECT_TRUE(m_server.stop()) << m_server.output();
  std::printf("HeldInputTest: %zu switches in %d rounds, %zu pushes back held by a button, %.1f s\n",
              m_server.outputCount(there) + m_server.outputCount(back), rounds,
              m_server.outputCount("locked by mouse button"), took.elapsed() / 1000.0);
}

} // namespace
