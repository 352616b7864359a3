// The audio controller on the simulated audio system: its state, the stored audio choices and
// their checks, the device and driver inventory, the microphone test and its level, the sleep
// and wake reaction, and the answers of its commands.

#include "gui/audio/AudioController.h"

#include "AudioSystemFixture.h"
#include "apps/gui/GuiTestSupport.h"
#include "apps/gui/dialogs/DialogTestSupport.h"
#include "gui/audio/AudioBackend.h"
#include "gui/audio/sys/CaptureAuthorization.h"
#include "gui/audio/sys/Workspace.h"
#include "settings/Settings.h"
#include "standin/audio/SimulatedWorkspace.h"
#include "support/TemporarySettings.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

using audio_test::AudioSystemTest;
using audio_test::bytesOf;
using brimlock::audio::AudioController;
using brimlock::standin::SimulatedAudioSystem;
using brimlock::standin::SimulatedWorkspace;
using Map = QMap<QString, QVariant>;

const QString kMicrophone = QStringLiteral("BuiltInMicrophoneDevice");
const char *const kStoredKeys[] = {"sourceId", "mode", "referencePeerId", "referenceDeviceId",
                                   "recipientIds"};

QString settingsText(const char *key)
{
  return Settings::value(QStringLiteral("internalConfig/audio/") + QLatin1String(key)).toString();
}

// The keys the settings file holds.
QStringList storedKeys()
{
  return QSettings(Settings::settingsFile(), QSettings::IniFormat).allKeys();
}

class AudioControllerTest : public AudioSystemTest
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_gui_audio_tests");
    SimulatedWorkspace::reset();
    SimulatedAudioSystem::setMicrophonePermission(brimlock::audio::sys::AVAuthorizationStatus::Authorized);
  }
  void TearDown() override
  {
    controller.reset();
    m_settings.tearDown();
  }

  AudioController &make()
  {
    controller = std::make_unique<AudioController>(nullptr);
    return *controller;
  }

  QVariant value(const char *key) const { return controller->state().value(QLatin1String(key)); }
  QString text(const char *key) const { return value(key).toString(); }

  // One 10 ms capture cycle of the built-in microphone at a constant sample value.
  void speak(float sample)
  {
    SimulatedAudioSystem::capture(microphone, 480, bytesOf(std::vector<float>(480, sample)));
  }

  TemporarySettings m_settings;
  std::unique_ptr<AudioController> controller;
};

TEST_F(AudioControllerTest, AFreshControllerHasTheDefaultState)
{
  AudioController &audio = make();
  const Map state = audio.state();
  EXPECT_EQ(state.value("status"), "idle");
  EXPECT_EQ(state.value("mode"), "speakerphone");
  EXPECT_EQ(state.value("sourceId"), "");
  EXPECT_EQ(state.value("referencePeerId"), "");
  EXPECT_EQ(state.value("referenceDeviceId"), "");
  EXPECT_EQ(state.value("recipientIds").toStringList(), QStringList());
  EXPECT_EQ(state.value("listening"), false);
  EXPECT_EQ(state.value("muted"), false);
  EXPECT_EQ(state.value("inputLevel").toDouble(), 0.0);
  EXPECT_EQ(state.value("maxRecipients"), 8);
  EXPECT_EQ(state.value("error"), "");
  EXPECT_TRUE(state.value("peers").toList().isEmpty());
  EXPECT_TRUE(state.value("pendingConsents").toList().isEmpty());
  EXPECT_TRUE(state.value("discoveryHints").toList().isEmpty());
  const Map capabilities = state.value("capabilities").toMap();
  EXPECT_EQ(capabilities.value("protocolVersion"), 1);
  EXPECT_EQ(capabilities.value("monitoring"), true);
  EXPECT_EQ(state.value("permissions").toMap(),
            (Map{{"microphone", "granted"}, {"systemAudio", "notDetermined"}}));
}

TEST_F(AudioControllerTest, StoredChoicesAreLoaded)
{
  Settings::setValue("internalConfig/audio/sourceId", kMicrophone);
  Settings::setValue("internalConfig/audio/mode", "headphones");
  Settings::setValue("internalConfig/audio/referenceDeviceId", "BuiltInSpeakerDevice");
  Settings::setValue("internalConfig/audio/recipientIds", QStringList{"a", "b"});
  make();
  EXPECT_EQ(text("sourceId"), kMicrophone);
  EXPECT_EQ(text("mode"), "headphones");
  EXPECT_EQ(text("referenceDeviceId"), "BuiltInSpeakerDevice");
  EXPECT_EQ(value("recipientIds").toStringList(), (QStringList{"a", "b"}));
}

TEST_F(AudioControllerTest, AConfigureChangesOnlyWhatTheDraftNamesAndStoresAllFiveChoices)
{
  Settings::setValue("internalConfig/audio/sourceId", kMicrophone);
  Settings::setValue("internalConfig/audio/recipientIds", QStringList{"peer-a"});
  for (const bool wrapped : {false, true}) {
    SCOPED_TRACE(wrapped ? "in a draft" : "as parameters");
    AudioController &audio = make();
    const Map choice{{"mode", wrapped ? "speakerphone" : "headphones"}};
    QSignalSpy changed(&audio, &AudioController::changed);
    QSignalSpy serverSettings(static_cast<Settings *>(Settings::instance()),
                              &Settings::serverSettingsChanged);

    EXPECT_EQ(audio.command("audioConfigure", wrapped ? Map{{"draft", choice}} : choice), "");
    EXPECT_EQ(text("mode"), choice.value("mode"));
    EXPECT_EQ(text("sourceId"), kMicrophone);
    EXPECT_EQ(value("recipientIds").toStringList(), QStringList{"peer-a"});
    EXPECT_EQ(settingsText("mode"), choice.value("mode"));
    EXPECT_EQ(settingsText("sourceId"), kMicrophone);
    EXPECT_EQ(Settings::value("internalConfig/audio/recipientIds").toStringList(), QStringList{"peer-a"});
    EXPECT_GE(changed.count(), 1);
    // Saving audio choices must not look like a server settings change: that restarts the core.
    EXPECT_EQ(serverSettings.count(), 0);
  }
  // All five keys are written, the empty ones included.
  const QStringList keys = storedKeys();
  for (const char *key : kStoredKeys) {
    EXPECT_TRUE(keys.contains(QStringLiteral("internalConfig/audio/") + QLatin1String(key))) << key;
  }
}

TEST_F(AudioControllerTest, ConfigureChecksEveryChoiceBeforeStoringAny)
{
  const auto ids = [](int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) {
      list.append(QStringLiteral("peer-%1").arg(i));
    }
    return list;
  };
  const struct
  {
    const char *name;
    Map draft;
    const char *code;
  } cases[] = {
      {"eight recipients", {{"recipientIds", ids(8)}}, ""},
      {"nine recipients", {{"recipientIds", ids(9)}}, "tooManyRecipients"},
      {"a repeated recipient", {{"recipientIds", QStringList{"a", "b", "a"}}}, "invalidRecipient"},
      {"an empty recipient", {{"recipientIds", QStringList{""}}}, "invalidRecipient"},
      {"a 256-character recipient", {{"recipientIds", QStringList{QString(256, 'r')}}}, ""},
      {"a 257-character recipient", {{"recipientIds", QStringList{QString(257, 'r')}}}, "invalidRecipient"},
      {"a 1024-character source", {{"sourceId", QString(1024, 's')}}, ""},
      {"a 1025-character source", {{"sourceId", QString(1025, 's')}}, "invalidDevice"},
      {"a 1025-character reference peer", {{"referencePeerId", QString(1025, 'p')}}, "invalidDevice"},
      {"a 1025-character reference device", {{"referenceDeviceId", QString(1025, 'd')}}, "invalidDevice"},
      {"an unknown mode", {{"mode", "Headphones"}}, "invalidMode"},
      {"no mode", {{"mode", ""}}, "invalidMode"},
      // The first failing check answers, and nothing of a refused draft is kept.
      {"a bad mode before a bad list", {{"mode", "x"}, {"recipientIds", ids(9)}}, "invalidMode"},
      {"a bad list before a bad device",
       {{"sourceId", QString(1025, 's')}, {"recipientIds", ids(9)}},
       "tooManyRecipients"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    AudioController &audio = make();
    const Map before = audio.state();
    const QString code = audio.command("audioConfigure", c.draft);
    EXPECT_EQ(code, QLatin1String(c.code));
    EXPECT_EQ(text("error"), QLatin1String(c.code));
    Map after = audio.state();
    if (code.isEmpty()) {
      for (auto it = c.draft.begin(); it != c.draft.end(); ++it) {
        EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
      }
      for (const char *key : kStoredKeys) {
        Settings::setValue(QStringLiteral("internalConfig/audio/") + QLatin1String(key));
      }
    } else {
      after.insert("error", before.value("error"));
      EXPECT_EQ(after, before);
      EXPECT_FALSE(storedKeys().contains("internalConfig/audio/mode"));
    }
  }
}

TEST_F(AudioControllerTest, ConfigureIsRefusedOnAReadOnlySettingsFileAndDuringAMicrophoneTest)
{
  Settings::setValue("internalConfig/audio/sourceId", kMicrophone);
  AudioController &audio = make();
  {
    ReadOnlySettings readOnly(m_settings.path("blocker"));
    EXPECT_EQ(audio.command("audioConfigure", {{"mode", "headphones"}}), "settingsReadOnly");
    EXPECT_EQ(text("mode"), "speakerphone");
  }
  ASSERT_EQ(audio.command("audioMonitorStart", {}), "");
  EXPECT_EQ(audio.command("audioConfigure", {{"mode", "headphones"}}), "stopBeforeConfigure");
  EXPECT_EQ(text("mode"), "speakerphone");
  EXPECT_EQ(audio.command("audioMonitorStop", {}), "");
  EXPECT_EQ(audio.command("audioConfigure", {{"mode", "headphones"}}), "");
}

TEST_F(AudioControllerTest, RefreshListsTheDevicesAndTheDriverOnlyWhenBothOfItsDevicesArePresent)
{
  AudioController &audio = make();
  QStringList inputs;
  for (const QVariant &device : value("inputs").toList()) {
    inputs.append(device.toMap().value("id").toString());
  }
  EXPECT_TRUE(inputs.contains(kMicrophone));
  EXPECT_TRUE(inputs.contains("AppleUSBAudioEngine:Headset"));
  EXPECT_EQ(value("driver").toMap(), (Map{{"installed", true},
                                          {"inputId", audio_test::kDriverMicrophoneUid},
                                          {"outputId", audio_test::kBridgeUid},
                                          {"version", 0}}));

  SimulatedAudioSystem::removeDevice(bridge);
  SimulatedAudioSystem::setMicrophonePermission(brimlock::audio::sys::AVAuthorizationStatus::Denied);
  QSignalSpy changed(&audio, &AudioController::changed);
  EXPECT_EQ(audio.command("audioRefresh", {}), "");
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(value("driver").toMap(), (Map{{"installed", false},
                                          {"inputId", audio_test::kDriverMicrophoneUid},
                                          {"outputId", ""},
                                          {"version", 0}}));
  EXPECT_EQ(value("permissions").toMap().value("microphone"), "denied");
}

TEST_F(AudioControllerTest, TheMicrophoneTestPublishesTheLevelUntilItsMicrophoneIsUnplugged)
{
  Settings::setValue("internalConfig/audio/sourceId", kMicrophone);
  AudioController &audio = make();
  ASSERT_EQ(audio.command("audioMonitorStart", {}), "");
  EXPECT_EQ(text("status"), "monitoring");

  speak(0.5f);
  EXPECT_TRUE(waitFor([&] { return value("inputLevel").toDouble() == 0.5; }, 5000));

  SimulatedAudioSystem::removeDevice(microphone);
  EXPECT_TRUE(waitFor([&] { return text("status") == "idle"; }, 5000));
  EXPECT_EQ(text("error"), "inputUnavailable");
  EXPECT_EQ(value("inputLevel").toDouble(), 0.0);
  // A later command's answer replaces the error, not the reason the test ended; the person's
  // own stop forgets it.
  EXPECT_EQ(text("endReason"), "inputUnavailable");
  EXPECT_EQ(audio.command("audioRefresh", {}), "");
  EXPECT_EQ(text("error"), "");
  EXPECT_EQ(text("endReason"), "inputUnavailable");
  EXPECT_EQ(audio.command("audioStop", {}), "");
  EXPECT_EQ(text("endReason"), "");
}

TEST_F(AudioControllerTest, TheMicrophoneTestEndsWithItsStopAndAFormatChange)
{
  Settings::setValue("internalConfig/audio/sourceId", kMicrophone);
  AudioController &audio = make();
  ASSERT_EQ(audio.command("audioMonitorStart", {}), "");
  speak(0.25f);
  ASSERT_TRUE(waitFor([&] { return value("inputLevel").toDouble() == 0.25; }, 5000));
  EXPECT_EQ(audio.command("audioMonitorStop", {}), "");
  EXPECT_EQ(text("status"), "idle");
  EXPECT_EQ(value("inputLevel").toDouble(), 0.0);
  EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone), 0u);

  ASSERT_EQ(audio.command("audioMonitorStart", {}), "");
  SimulatedAudioSystem::setVirtualFormat(microphone, brimlock::audio::sys::kAudioObjectPropertyScopeInput,
                                         SimulatedAudioSystem::floatFormat(44100.0, 2));
  EXPECT_TRUE(waitFor([&] { return text("status") == "idle"; }, 5000));
  EXPECT_EQ(text("error"), "inputUnavailable");
}

TEST_F(AudioControllerTest, AMicrophoneTestThatCannotStartSaysWhy)
{
  AudioController &audio = make();
  EXPECT_EQ(audio.command("audioMonitorStart", {}), "inputUnavailable");
  EXPECT_EQ(text("status"), "idle");
  ASSERT_EQ(audio.command("audioConfigure", {{"sourceId", kMicrophone}}), "");
  SimulatedAudioSystem::setMicrophonePermission(brimlock::audio::sys::AVAuthorizationStatus::Denied);
  EXPECT_EQ(audio.command("audioMonitorStart", {}), "microphonePermissionRequired");
  EXPECT_EQ(text("status"), "idle");
  EXPECT_EQ(text("error"), "microphonePermissionRequired");
  // The page still learns of the permission it has to ask for.
  EXPECT_EQ(value("permissions").toMap().value("microphone"), "denied");
}

// A back end with a level of the test's choosing, for the values a device never gives.
class LevelBackend : public brimlock::audio::AudioBackend
{
public:
  explicit LevelBackend(double &level) : m_level(level) {}
  QVariantList inputDevices() override { return {Map{{"id", "mic"}, {"name", "Mic"}}}; }
  QVariantList outputDevices() override { return {}; }
  QString microphonePermission() override { return QStringLiteral("granted"); }
  void setPermissionAnswered(std::function<void(bool)>) override {}
  QString startInput(const QString &) override { return {}; }
  void stopInput() override {}
  double inputLevel() override { return m_level; }
  bool inputFormatValid() override { return true; }
  bool popInputFrame(brimlock::audio::InputFrame &) override { return false; }
  QString startOutput(const QString &) override { return {}; }
  bool writeOutput(const float *, std::uint64_t) override { return false; }
  void resetOutput(bool) override {}
  void stopOutput() override {}
  std::uint32_t outputQueued() override { return 0; }

private:
  double &m_level;
};

TEST_F(AudioControllerTest, TheTestLevelIsPublishedWithinZeroToOne)
{
  Settings::setValue("internalConfig/audio/sourceId", "mic");
  double level = 0.0;
  controller = std::make_unique<AudioController>(std::make_unique<LevelBackend>(level), nullptr);
  ASSERT_EQ(controller->command("audioMonitorStart", {}), "");
  const struct
  {
    double given;
    double shown;
  } cases[] = {{0.3, 0.3},
               {1.7, 1.0},
               {-0.2, 0.0},
               {std::numeric_limits<double>::quiet_NaN(), 0.0},
               {std::numeric_limits<double>::infinity(), 0.0},
               {0.8, 0.8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given);
    level = c.given;
    // The level travels on its own signal; the rest of the state is not announced again for it.
    QSignalSpy levels(controller.get(), &AudioController::levelChanged);
    QSignalSpy changed(controller.get(), &AudioController::changed);
    ASSERT_TRUE(levels.wait(5000));
    EXPECT_EQ(levels.first().first().toDouble(), c.shown);
    EXPECT_EQ(value("inputLevel").toDouble(), c.shown);
    EXPECT_EQ(changed.count(), 0);
  }
  // Its end brings the level back to nothing.
  QSignalSpy levels(controller.get(), &AudioController::levelChanged);
  ASSERT_EQ(controller->command("audioMonitorStop", {}), "");
  ASSERT_EQ(levels.count(), 1);
  EXPECT_EQ(levels.first().first().toDouble(), 0.0);
}

// What the sleep or wake ended is said on the page: the person did not stop it. When nothing ran,
// there is nothing to say.
TEST_F(AudioControllerTest, ASleepAndAWakeEachEndAllAudioActivity)
{
  Settings::setValue("internalConfig/audio/sourceId", kMicrophone);
  AudioController &audio = make();
  for (const char *event : {brimlock::audio::sys::NSWorkspaceWillSleepNotification,
                            brimlock::audio::sys::NSWorkspaceDidWakeNotification}) {
    SCOPED_TRACE(event);
    ASSERT_EQ(audio.command("audioMonitorStart", {}), "");
    QSignalSpy changed(&audio, &AudioController::changed);
    SimulatedWorkspace::post(event);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(text("status"), "idle");
    EXPECT_EQ(value("listening"), false);
    EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone), 0u);
    EXPECT_EQ(text("error"), "systemSleep");
    EXPECT_EQ(text("endReason"), "systemSleep");
    EXPECT_EQ(audio.command("audioRefresh", {}), "");
    EXPECT_EQ(text("endReason"), "systemSleep");
  }
  // The wake after a sleep finds nothing running and leaves the sleep's reason as it was.
  SimulatedWorkspace::post(brimlock::audio::sys::NSWorkspaceDidWakeNotification);
  EXPECT_EQ(text("endReason"), "systemSleep");
  EXPECT_EQ(audio.command("audioStop", {}), "");
  SimulatedWorkspace::post(brimlock::audio::sys::NSWorkspaceWillSleepNotification);
  EXPECT_EQ(text("error"), "");
  EXPECT_EQ(text("endReason"), "");
  controller.reset();
  EXPECT_EQ(SimulatedWorkspace::observerCount(), 0u);
}

TEST_F(AudioControllerTest, EveryCommandLeavesItsCodeInTheState)
{
  AudioController &audio = make();
  const struct
  {
    const char *action;
    Map params;
    const char *code;
  } cases[] = {
      {"AudioStop", {}, "unknownAudioCommand"},
      {"audioStop", {}, ""},
      {"audioNothing", {}, "unknownAudioCommand"},
      {"audioRefresh", {}, ""},
      {"audioConnect", {{"host", "192.168.1.20"}, {"port", 0}}, "invalidAddress"},
      {"audioConnect", {{"host", "192.168.1.20"}, {"port", 65536}}, "invalidAddress"},
      {"audioStart", {}, "inputUnavailable"},
      {"audioReceive", {}, ""},
      {"audioMonitorStop", {}, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.action);
    QSignalSpy changed(&audio, &AudioController::changed);
    EXPECT_EQ(audio.command(c.action, c.params), QLatin1String(c.code));
    EXPECT_EQ(text("error"), QLatin1String(c.code));
    EXPECT_GE(changed.count(), 1);
  }
}

TEST_F(AudioControllerTest, StartWithoutAMicrophoneStartsNothingButRefreshesTheDevices)
{
  AudioController &audio = make();
  SimulatedAudioSystem::addDevice(SimulatedAudioSystem::microphone("LateMicrophone", "Late"));
  EXPECT_EQ(audio.command("audioStart", {}), "inputUnavailable");
  EXPECT_EQ(text("status"), "idle");
  bool listed = false;
  for (const QVariant &device : value("inputs").toList()) {
    listed = listed || device.toMap().value("id") == "LateMicrophone";
  }
  EXPECT_TRUE(listed);
}

// Each capability is reported only while it holds, and follows every refresh: the page names
// what is missing from them.
TEST_F(AudioControllerTest, CapabilitiesHoldOnlyWhileTheirDevicesAndPermissionDo)
{
  using Status = brimlock::audio::sys::AVAuthorizationStatus;
  struct Case
  {
    const char *name;
    bool microphones;
    Status permission;
    bool driver;
    bool capture;
  };
  for (const Case &test : {Case{"everything", true, Status::Authorized, true, true},
                           Case{"no permission yet", true, Status::NotDetermined, true, false},
                           Case{"permission denied", true, Status::Denied, true, false},
                           Case{"no microphone", false, Status::Authorized, true, false},
                           Case{"no driver", true, Status::Authorized, false, true},
                           Case{"nothing", false, Status::Denied, false, false}}) {
    SCOPED_TRACE(test.name);
    controller.reset();
    SimulatedAudioSystem::reset();
    if (test.microphones) {
      SimulatedAudioSystem::addDevice(
          SimulatedAudioSystem::microphone(kMicrophone.toStdString(), "Microphone"));
    }
    if (test.driver) {
      // The driver's own microphone is no microphone to share.
      SimulatedAudioSystem::installDriver({TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST});
    }
    SimulatedAudioSystem::setMicrophonePermission(test.permission);
    make();
    const Map capabilities = value("capabilities").toMap();
    EXPECT_EQ(capabilities.value("monitoring"), test.capture);
    EXPECT_EQ(capabilities.value("transportReady"), test.capture);
    EXPECT_EQ(capabilities.value("receiverReady"), test.driver);
    EXPECT_EQ(capabilities.value("echoCancellationReady"), true);
    EXPECT_EQ(capabilities.value("protocolVersion"), 1);
  }

  // A refresh sees the permission granted later.
  SimulatedAudioSystem::setMicrophonePermission(Status::Authorized);
  SimulatedAudioSystem::addDevice(SimulatedAudioSystem::microphone(kMicrophone.toStdString(), "Microphone"));
  EXPECT_EQ(value("capabilities").toMap().value("transportReady"), false);
  ASSERT_EQ(controller->command("audioRefresh", {}), "");
  EXPECT_EQ(value("capabilities").toMap().value("transportReady"), true);
  EXPECT_EQ(value("capabilities").toMap().value("receiverReady"), false);
}

// Without the microphone permission a share fails before any peer is asked, with the reason; a
// permission never asked for is asked for then, and the share waits for the answer, saying so
// and not that access is missing.
TEST_F(AudioControllerTest, StartWithoutTheMicrophonePermissionSaysSoBeforeAskingAnyPeer)
{
  using Status = brimlock::audio::sys::AVAuthorizationStatus;
  for (const Status permission : {Status::Denied, Status::NotDetermined}) {
    const bool asking = permission == Status::NotDetermined;
    SCOPED_TRACE(asking ? "not yet asked" : "denied");
    SimulatedAudioSystem::setMicrophonePermission(permission);
    AudioController &audio = make();
    ASSERT_EQ(audio.command(
                  "audioConfigure",
                  {{"sourceId", kMicrophone}, {"mode", "headphones"}, {"recipientIds", QStringList{"peer"}}}),
              "");
    const int asked = SimulatedAudioSystem::accessRequests();
    const QString code = asking ? "" : "microphonePermissionRequired";
    EXPECT_EQ(audio.command("audioStart", {}), code);
    EXPECT_EQ(text("error"), code);
    EXPECT_EQ(value("awaitingPermission"), asking);
    EXPECT_EQ(text("status"), "idle");
    EXPECT_EQ(SimulatedAudioSystem::accessRequests() - asked, asking ? 1 : 0);
    EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone), 0u);
  }
  // Granted, the share gets as far as the peers (none is connected here).
  SimulatedAudioSystem::setMicrophonePermission(Status::Authorized);
  EXPECT_EQ(controller->command("audioStart", {}), "peerUnavailable");
}

// The first microphone test or share asks the system for the permission and answers that it is
// required; what the person then answers decides what follows without a second press: access
// granted, the action goes on by itself; refused, the refusal is the error; never answered,
// nothing more happens.
TEST_F(AudioControllerTest, AnActionWaitingForThePermissionGoesOnOnceThePersonAnswers)
{
  using Status = brimlock::audio::sys::AVAuthorizationStatus;
  struct Case
  {
    const char *name;
    const char *action;
    std::optional<bool> answer;
    // Once answered: "status", "error" and whether the microphone runs.
    const char *status;
    const char *error;
    bool capturing;
  };
  for (const Case &test :
       {Case{"test, granted", "audioMonitorStart", true, "monitoring", "", true},
        Case{"test, denied", "audioMonitorStart", false, "idle", "microphonePermissionRequired", false},
        // Granted, the share gets as far as the peers (none is connected here).
        Case{"share, granted", "audioStart", true, "idle", "peerUnavailable", false},
        Case{"share, denied", "audioStart", false, "idle", "microphonePermissionRequired", false}}) {
    SCOPED_TRACE(test.name);
    controller.reset();
    SimulatedAudioSystem::setMicrophonePermission(Status::NotDetermined);
    SimulatedAudioSystem::answerAccessRequests(test.answer);
    AudioController &audio = make();
    ASSERT_EQ(audio.command(
                  "audioConfigure",
                  {{"sourceId", kMicrophone}, {"mode", "headphones"}, {"recipientIds", QStringList{"peer"}}}),
              "");
    QSignalSpy changes(&audio, &AudioController::changed);
    const int asked = SimulatedAudioSystem::accessRequests();
    // Nothing has failed yet: the action waits for the person's answer, and says so.
    EXPECT_EQ(audio.command(test.action, {}), "");
    EXPECT_EQ(text("error"), "");
    EXPECT_EQ(value("awaitingPermission"), true);
    EXPECT_EQ(SimulatedAudioSystem::accessRequests() - asked, 1);
    const QString answered = *test.answer ? "granted" : "denied";
    // The system records the answer before its handler runs, so the page may read "granted" a
    // moment before the waiting action goes on: wait for the whole answered state.
    const auto settled = [&] {
      return value("permissions").toMap().value("microphone") == answered && text("status") == test.status &&
             text("error") == test.error &&
             SimulatedAudioSystem::runningIOProcs(microphone) == (test.capturing ? 1u : 0u);
    };
    EXPECT_TRUE(waitFor(settled, 10000));
    EXPECT_EQ(value("permissions").toMap().value("microphone"), answered);
    EXPECT_EQ(text("status"), test.status);
    EXPECT_EQ(text("error"), test.error);
    EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone), test.capturing ? 1u : 0u);
    EXPECT_EQ(value("awaitingPermission"), false);
    // A refusal stays on the page as the reason the action ended.
    EXPECT_EQ(text("endReason"), *test.answer ? "" : "microphonePermissionRequired");
    // The page heard of it, and no second request was made.
    EXPECT_GE(changes.count(), 2);
    EXPECT_EQ(SimulatedAudioSystem::accessRequests() - asked, 1);
  }

  // Never answered: the action stays where it stopped.
  controller.reset();
  SimulatedAudioSystem::setMicrophonePermission(Status::NotDetermined);
  SimulatedAudioSystem::answerAccessRequests(std::nullopt);
  AudioController &audio = make();
  ASSERT_EQ(audio.command("audioConfigure", {{"sourceId", kMicrophone}}), "");
  EXPECT_EQ(audio.command("audioMonitorStart", {}), "");
  QCoreApplication::processEvents();
  EXPECT_EQ(text("status"), "idle");
  EXPECT_EQ(text("error"), "");
  EXPECT_EQ(value("awaitingPermission"), true);
  EXPECT_EQ(value("permissions").toMap().value("microphone"), "notDetermined");
  EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone), 0u);
}

// A stop before the answer forgets the waiting action; and an answer that comes after the
// controller is gone is dropped, not delivered to it.
TEST_F(AudioControllerTest, AStopOrTheControllersEndBeforeThePermissionAnswerDropsTheWaitingAction)
{
  using Status = brimlock::audio::sys::AVAuthorizationStatus;
  SimulatedAudioSystem::setMicrophonePermission(Status::NotDetermined);
  SimulatedAudioSystem::answerAccessRequests(true);
  AudioController &audio = make();
  ASSERT_EQ(audio.command("audioConfigure", {{"sourceId", kMicrophone}}), "");
  EXPECT_EQ(audio.command("audioMonitorStart", {}), "");
  EXPECT_EQ(audio.command("audioMonitorStop", {}), "");
  EXPECT_EQ(value("awaitingPermission"), false);
  ASSERT_TRUE(waitFor([&] { return value("permissions").toMap().value("microphone") == "granted"; }, 10000));
  EXPECT_EQ(text("status"), "idle");
  EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone), 0u);

  // Requests whose controller ends at once, while the system answers on a thread of its own.
  for (int i = 0; i < 20; ++i) {
    SimulatedAudioSystem::setMicrophonePermission(Status::NotDetermined);
    EXPECT_EQ(make().command("audioMonitorStart", {}), "");
    controller.reset();
    ASSERT_TRUE(waitFor(
        [] { return brimlock::audio::sys::avCaptureAuthorizationStatusForAudio() == Status::Authorized; },
        10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone), 0u);
  }
}

// With the permission already granted both actions just start: no question is put to the system,
// nothing waits, and the first press is enough.
TEST_F(AudioControllerTest, WithThePermissionGrantedTheFirstPressStarts)
{
  using Status = brimlock::audio::sys::AVAuthorizationStatus;
  SimulatedAudioSystem::setMicrophonePermission(Status::Authorized);
  // Were the system asked, it would take its time.
  SimulatedAudioSystem::answerAccessRequests(std::nullopt);
  AudioController &audio = make();
  ASSERT_EQ(audio.command(
                "audioConfigure",
                {{"sourceId", kMicrophone}, {"mode", "headphones"}, {"recipientIds", QStringList{"peer"}}}),
            "");
  const int asked = SimulatedAudioSystem::accessRequests();
  EXPECT_EQ(audio.command("audioMonitorStart", {}), "");
  EXPECT_EQ(text("status"), "monitoring");
  EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone), 1u);
  // The share gets as far as the peers (none is connected here).
  EXPECT_EQ(audio.command("audioStart", {}), "peerUnavailable");
  EXPECT_EQ(SimulatedAudioSystem::accessRequests(), asked);
  EXPECT_EQ(value("awaitingPermission"), false);
}

} // namespace
