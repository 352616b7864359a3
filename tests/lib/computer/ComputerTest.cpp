#include "ComputerSettings.h"
#include "LogCapture.h"
#include "RecordingPlatformComputer.h"
#include "support/RecordingEventQueue.h"

#include "computer/Computer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileDevice>
#include <QThread>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using brimlock::Computer;
using Texts = std::vector<std::string>;

namespace {

constexpr uint32_t kHDCL = 0x4844434C;
constexpr uint32_t kHDNL = 0x48444E4C;
constexpr uint32_t kHDSL = 0x4844534C;

class ComputerTest : public ComputerSettings
{
protected:
  // A computer around a recording back end; the back end stays readable
  // through m_backEnd while the computer owns it.
  std::unique_ptr<Computer> make(bool primary)
  {
    auto backEnd = std::make_unique<RecordingPlatformComputer>(&m_events, primary);
    m_backEnd = backEnd.get();
    auto computer = std::make_unique<Computer>(std::move(backEnd), &m_events);
    m_backEnd->takeCalls();
    return computer;
  }

  // A shell script that appends its first argument to the file named by its second.
  QString writeScript()
  {
    const QString script = path("write it.sh");
    QFile file(script);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$2\"\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
  }

  static QByteArray waitForFile(const QString &name)
  {
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
      QFile file(name);
      if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        if (text.endsWith('\n')) {
          return text;
        }
      }
      QThread::msleep(20);
    }
    return {};
  }

  LogCapture m_log;
  RecordingEventQueue m_events;
  RecordingPlatformComputer *m_backEnd = nullptr;
};

TEST_F(ComputerTest, EnterAndExitCommandsRunWithQuotedArguments)
{
  const QString script = writeScript();
  const QString output = path("switch log.txt");
  Settings::setValue(Settings::Core::EnableEnterCommand, true);
  Settings::setValue(Settings::Core::ComputerEnterCommand,
                     QString("\"%1\" \"entered, with a secret\" \"%2\"").arg(script, output));
  Settings::setValue(Settings::Core::EnableExitCommand, true);
  Settings::setValue(Settings::Core::ComputerExitCommand, QString("\"%1\" left \"%2\"").arg(script, output));

  auto computer = make(false);
  computer->enter(0);
  EXPECT_EQ(waitForFile(output), "entered, with a secret\n");
  ASSERT_TRUE(computer->leave());
  QDeadlineTimer deadline(20000);
  while (waitForFile(output) != "entered, with a secret\nleft\n" && !deadline.hasExpired()) {
    QThread::msleep(20);
  }
  EXPECT_EQ(waitForFile(output), "entered, with a secret\nleft\n");

  // The program is logged, never its arguments.
  const QStringList running = m_log.linesWith("running computer enter command: ");
  ASSERT_EQ(running.size(), 1);
  EXPECT_TRUE(running.front().endsWith(script));
  EXPECT_FALSE(m_log.contains("secret"));
}

TEST_F(ComputerTest, BlankOrDisabledCommandRunsNothing)
{
  Settings::setValue(Settings::Core::EnableEnterCommand, true);
  Settings::setValue(Settings::Core::ComputerEnterCommand, "   ");
  Settings::setValue(Settings::Core::EnableExitCommand, false);
  Settings::setValue(Settings::Core::ComputerExitCommand, "/bin/true");

  auto computer = make(false);
  computer->enter(0);
  EXPECT_TRUE(m_log.contains("failed to run computer enter command"));
  ASSERT_TRUE(computer->leave());
  EXPECT_FALSE(m_log.contains("exit command"));
}

TEST_F(ComputerTest, ClientReleasesInjectedKeysBeforeItLeaves)
{
  auto computer = make(false);
  computer->enable();
  computer->enter(0);
  computer->keyDown('a', 0, 3, "en");
  m_backEnd->m_keyState.takeSteps();
  m_backEnd->takeCalls();

  ASSERT_TRUE(computer->leave());
  EXPECT_EQ(m_backEnd->takeCalls(), (Texts{"fakeAllKeysUp", "leave", "checkClipboards"}));
  EXPECT_EQ(m_backEnd->m_keyState.takeSteps(), (Texts{"-1"}));
  EXPECT_FALSE(computer->isOnComputer());
}

// Whatever ends the pointer's stay or the link, a client lets go of every key
// and button it injected, also those pressed before the pointer ever entered.
TEST_F(ComputerTest, ClientReleasesInjectedKeysAndButtonsAtEveryEnd)
{
  struct Case
  {
    const char *end;
    bool entered;
    std::function<void(Computer &)> run;
  };
  const std::vector<Case> cases = {
      {"leave", true, [](Computer &computer) { EXPECT_TRUE(computer.leave()); }},
      {"disable while entered", true, [](Computer &computer) { computer.disable(); }},
      {"disable before any enter", false, [](Computer &computer) { computer.disable(); }},
  };
  auto mouseUps = [](const Texts &calls) {
    return std::count_if(calls.begin(), calls.end(),
                         [](const std::string &call) { return call.rfind("mouseUp", 0) == 0; });
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.end);
    auto computer = make(false);
    computer->enable();
    if (c.entered) {
      computer->enter(0);
    }
    computer->keyDown('a', 0, 3, "en");
    computer->mouseDown(kButtonLeft);
    computer->mouseDown(kButtonRight);
    computer->mouseUp(kButtonRight);
    m_backEnd->m_keyState.takeSteps();
    m_backEnd->takeCalls();

    c.run(*computer);
    const Texts calls = m_backEnd->takeCalls();
    EXPECT_EQ(mouseUps(calls), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mouseUp 1"), 1);
    EXPECT_EQ(m_backEnd->m_keyState.takeSteps(), (Texts{"-1"}));

    // A later end has nothing left to let go of.
    computer->disable();
    EXPECT_EQ(mouseUps(m_backEnd->takeCalls()), 0);
    EXPECT_TRUE(m_backEnd->m_keyState.takeSteps().empty());
  }

  // At shutdown too (the back end goes with the computer: the log shows it).
  auto computer = make(false);
  computer->enable();
  computer->mouseDown(kButtonMiddle);
  computer.reset();
  EXPECT_EQ(m_log.linesWith("releasing mouse button 2").size(), 1);
}

TEST_F(ComputerTest, ServerRefreshesItsKeyStateWhenThePointerLeaves)
{
  auto computer = make(true);
  EXPECT_TRUE(computer->isOnComputer());
  ASSERT_TRUE(computer->leave());
  EXPECT_EQ(m_backEnd->takeCalls(), (Texts{"updateKeyState", "updateButtons", "leave", "checkClipboards"}));
}

TEST_F(ComputerTest, RefusedLeaveChangesNothing)
{
  Settings::setValue(Settings::Core::EnableExitCommand, true);
  Settings::setValue(Settings::Core::ComputerExitCommand, "/bin/true");
  auto computer = make(false);
  computer->enter(0);
  m_backEnd->takeCalls();
  m_backEnd->m_canLeave = false;

  EXPECT_FALSE(computer->leave());
  EXPECT_TRUE(computer->isOnComputer());
  EXPECT_TRUE(m_backEnd->takeCalls().empty());
  EXPECT_FALSE(m_log.contains("exit command"));
}

TEST_F(ComputerTest, EnableOnTheServerAnnouncesTheShapeAndOnAClientTakesTheClipboards)
{
  auto server = make(true);
  server->enable();
  EXPECT_EQ(m_backEnd->takeCalls(),
            (Texts{"updateKeyState", "updateButtons", "enable", "openScreensaver notify"}));
  ASSERT_EQ(m_events.m_events.size(), 1u);
  EXPECT_EQ(m_events.m_events[0].getType(), brimlock::EventTypes::ComputerShapeChanged);
  EXPECT_EQ(m_events.m_events[0].getTarget(), server->getEventTarget());
  EXPECT_EQ(server->getEventTarget(), static_cast<void *>(static_cast<IPlatformComputer *>(m_backEnd)));

  auto client = make(false);
  client->enable();
  EXPECT_EQ(m_backEnd->takeCalls(), (Texts{"updateKeyState", "updateButtons", "enable", "setClipboard 0 none",
                                           "setClipboard 1 none"}));
}

TEST_F(ComputerTest, DisableIsHarmlessTwiceAndBringsThePointerHome)
{
  auto computer = make(true);
  computer->enable();
  ASSERT_TRUE(computer->leave());
  m_backEnd->takeCalls();

  computer->disable();
  computer->disable();
  EXPECT_EQ(m_backEnd->takeCalls(), (Texts{"enter", "disable", "closeScreensaver"}));
  EXPECT_TRUE(computer->isOnComputer());
}

TEST_F(ComputerTest, ShutdownOfAnEnabledComputerRunsNoCommand)
{
  Settings::setValue(Settings::Core::EnableEnterCommand, true);
  Settings::setValue(Settings::Core::ComputerEnterCommand, "/bin/true");
  Settings::setValue(Settings::Core::EnableExitCommand, true);
  Settings::setValue(Settings::Core::ComputerExitCommand, "/bin/true");

  for (bool primary : {true, false}) {
    SCOPED_TRACE(primary);
    auto computer = make(primary);
    computer->enable();
    // Away from home: the server has left, a client has been entered.
    if (primary) {
      ASSERT_TRUE(computer->leave());
    } else {
      computer->enter(0);
    }
    const qsizetype runsBefore = m_log.linesWith("running computer").size();
    bool destroyed = false;
    m_backEnd->m_destroyed = &destroyed;
    computer.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(m_log.linesWith("running computer").size(), runsBefore);
  }
}

TEST_F(ComputerTest, HalfDuplexOptionsBuildTheMaskPassedToTheKeyState)
{
  auto computer = make(false);
  computer->setOptions({kHDCL, 1, kHDSL, 1, 0x48415254, 3000});
  computer->setOptions({kHDCL, 0});
  computer->setOptions({kHDNL, 1, kHDNL, 0});
  EXPECT_EQ(m_backEnd->m_halfDuplexMasks,
            (std::vector<KeyModifierMask>{KeyModifierCapsLock | KeyModifierScrollLock, KeyModifierScrollLock,
                                          KeyModifierScrollLock}));
  EXPECT_EQ(m_backEnd->m_options, (IPlatformComputer::OptionsList{kHDNL, 1, kHDNL, 0}));

  // An odd list reaches neither the key state nor the back end.
  computer->setOptions({kHDCL, 1, kHDSL});
  EXPECT_EQ(m_backEnd->m_halfDuplexMasks.size(), 3u);
  EXPECT_TRUE(m_log.contains("options are the incorrect size, can not process them"));

  // An empty list hands on the current mask and still reaches the back end.
  computer->setOptions({});
  EXPECT_EQ(m_backEnd->m_halfDuplexMasks.back(), KeyModifierScrollLock);
  EXPECT_TRUE(m_backEnd->m_options.empty());

  // A reset clears the mask here but not in the key state.
  computer->resetOptions();
  computer->setOptions({});
  EXPECT_EQ(m_backEnd->m_halfDuplexMasks.back(), 0u);
}

TEST_F(ComputerTest, ControlAltDeleteAsksForTheSecureAttentionSequenceFirst)
{
  auto computer = make(false);
  computer->enable();
  computer->enter(0);

  // The platform cannot: the keys are typed as they are.
  computer->keyDown(kKeyDelete, KeyModifierControl | KeyModifierAlt | KeyModifierShift, 5, "en");
  EXPECT_EQ(m_backEnd->m_keyState.m_calls, (Texts{"fakeCtrlAltDel"}));
  EXPECT_TRUE(m_backEnd->m_keyState.isKeyDown(smallkeyboard::kButtonDelete));
  computer->keyUp(kKeyDelete, 0, 5);

  m_backEnd->m_keyState.m_calls.clear();
  computer->keyDown(kKeyDelete, KeyModifierControl, 5, "en");
  EXPECT_TRUE(m_backEnd->m_keyState.m_calls.empty());
  computer->keyUp(kKeyDelete, 0, 5);

  // The platform can: nothing else is typed.
  m_backEnd->m_keyState.m_ctrlAltDelResult = true;
  m_backEnd->m_keyState.takeSteps();
  computer->keyDown(kKeyDelete, KeyModifierControl | KeyModifierAlt, 6, "en");
  EXPECT_EQ(m_backEnd->m_keyState.m_calls, (Texts{"fakeCtrlAltDel"}));
  EXPECT_TRUE(m_backEnd->m_keyState.takeSteps().empty());
}

TEST_F(ComputerTest, JumpZoneAndMouseLockDependOnTheSide)
{
  auto client = make(false);
  EXPECT_EQ(client->getJumpZoneSize(), 0);
  auto server = make(true);
  EXPECT_EQ(server->getJumpZoneSize(), 1);
  EXPECT_FALSE(server->isLockedToComputer());
  m_backEnd->m_buttonDown = 3;
  EXPECT_TRUE(server->isLockedToComputer());
  EXPECT_TRUE(m_log.contains("locked by mouse buttonID: 3"));
}

TEST_F(ComputerTest, WheelReachesTheBackEndAsHorizontalThenVertical)
{
  auto computer = make(false);
  computer->mouseWheel(-120, 240);
  EXPECT_EQ(m_backEnd->m_lastWheel.x, -120);
  EXPECT_EQ(m_backEnd->m_lastWheel.y, 240);
}

} // namespace
