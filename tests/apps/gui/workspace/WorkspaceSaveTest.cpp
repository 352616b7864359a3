#include "WorkspaceFixture.h"

#include <QSignalSpy>

#include <functional>

namespace {

using brimlock::core::ProcessState;

// A "server" draft as the page makes it from the published model: the local computer at the
// centre cell, one more computer beside it and one hotkey switching to it.
QVariantMap serverDraft(const QVariantMap &configuration)
{
  QVariantMap draft = configuration;
  draft.remove(QStringLiteral("fields"));
  QVariantMap local = configuration.value(QStringLiteral("computers")).toList().first().toMap();
  QVariantMap laptop = local;
  laptop.insert(QStringLiteral("name"), QStringLiteral("laptop"));
  laptop.insert(QStringLiteral("local"), false);
  laptop.insert(QStringLiteral("index"), 8);
  laptop.insert(QStringLiteral("aliases"), QStringList{QStringLiteral("lap")});
  draft.insert(QStringLiteral("computers"), QVariantList{local, laptop});
  const QVariantMap action{
      {"type", 3},          {"target", "laptop"},          {"keys", QVariantList{}}, {"modifiers", 0},
      {"mouse", false},     {"computers", QVariantList{}}, {"direction", 0},         {"lock", 0},
      {"onRelease", false}, {"hasComputers", false},       {"restartServer", false}};
  draft.insert(QStringLiteral("hotkeys"), QVariantList{QVariantMap{{"keys", QVariantList{0x04000000, 76}},
                                                                   {"modifiers", 0x04000000},
                                                                   {"mouse", false},
                                                                   {"actions", QVariantList{action}}}});
  return draft;
}

QVariantMap withFields(const QVariantMap &fields)
{
  return {{QStringLiteral("fields"), fields}};
}

// A change to the server draft that one check refuses, with its sentence.
struct LayoutRefusal
{
  const char *name;
  std::function<void(QVariantMap &draft)> edit;
  QString expected;
};

// Changes one key of a computer record of the draft.
void setComputerKey(QVariantMap &draft, int i, const QString &key, const QVariant &value)
{
  QVariantList computers = draft.value("computers").toList();
  QVariantMap record = computers.at(i).toMap();
  record.insert(key, value);
  computers[i] = record;
  draft.insert("computers", computers);
}

// Changes one key of the first hotkey, or of its first action.
void setHotkeyKey(QVariantMap &draft, const QString &key, const QVariant &value, bool inAction = false)
{
  QVariantList hotkeys = draft.value("hotkeys").toList();
  QVariantMap hotkey = hotkeys.first().toMap();
  if (inAction) {
    QVariantList actions = hotkey.value("actions").toList();
    QVariantMap action = actions.first().toMap();
    action.insert(key, value);
    actions[0] = action;
    hotkey.insert("actions", actions);
  } else {
    hotkey.insert(key, value);
  }
  hotkeys[0] = hotkey;
  draft.insert("hotkeys", hotkeys);
}

class WorkspaceSaveTest : public WorkspaceTest
{
protected:
  QString save(const QString &scope, const QVariantMap &draft)
  {
    return send(QStringLiteral("saveConfiguration"), {{"scope", scope}, {"draft", draft}}).result;
  }

  QVariantMap configuration() { return m_host->bridge()->state().value("configuration").toMap(); }

  // The settings file's text, to show that a refused save wrote nothing.
  QByteArray settingsText()
  {
    Settings::save(false);
    QFile file(Settings::settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(WorkspaceSaveTest, FieldChecksRunInOrderAndARefusedDraftWritesNothing)
{
  host();
  const QString certificateFolder = path("certificates");
  ASSERT_TRUE(QDir().mkpath(certificateFolder));
  const QString longText(16385, QLatin1Char('x'));
  const QString notACertificate = path("notes.txt");
  QFile notes(notACertificate);
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not a certificate\n");
  notes.close();
  struct Case
  {
    const char *scope;
    QVariantMap fields;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"Settings", {}, "Unknown configuration scope."},
      {"client",
       {{"client/dynamicConnectionInterval", true}, {"server/enableClipboard", false}},
       "Unknown or out-of-scope field: server/enableClipboard"},
      {"settings", {{"no/such", 1}}, "Unknown or out-of-scope field: no/such"},
      {"client", {{"client/invertXScroll", "true"}}, "Expected a toggle: client/invertXScroll"},
      {"client", {{"client/invertXScroll", 1}}, "Expected a toggle: client/invertXScroll"},
      {"settings", {{"core/port", "many"}}, "Number out of range: core/port"},
      {"settings", {{"core/port", 65536}}, "Number out of range: core/port"},
      {"settings", {{"core/port", 2.5}}, "Expected a whole number: core/port"},
      {"server", {{"server/protocol", "carrier"}}, "Invalid choice: server/protocol"},
      {"settings", {{"security/keySize", 1024}}, "Invalid choice: security/keySize"},
      {"settings", {{"core/enterCommand", longText}}, "Invalid text: core/enterCommand"},
      {"settings", {{"core/enterCommand", QString("a") + QChar(0) + "b"}}, "Invalid text: core/enterCommand"},
      {"settings", {{"core/enterCommand", 5}}, "Invalid text: core/enterCommand"},
      // What the core runs, reads or serves follows the same rules as the commands that set it.
      {"settings", {{"core/exitCommand", "say bye\nrm -rf ~"}}, "Invalid text: core/exitCommand"},
      {"settings", {{"core/exitCommand", QString("say\x1b[2Kbye")}}, "Invalid text: core/exitCommand"},
      {"client", {{"client/remoteHost", "server\nlocal"}}, "Invalid text: client/remoteHost"},
      {"client", {{"client/remoteHost", QString(1025, 'a')}}, "Invalid text: client/remoteHost"},
      {"client", {{"client/remoteHost", "no such host!"}}, "Invalid text: client/remoteHost"},
      {"settings", {{"core/interface", "10.0.0.1\r"}}, "Invalid text: core/interface"},
      {"settings", {{"log/file", "tolvane.log"}}, "Invalid text: log/file"},
      {"settings", {{"log/file", certificateFolder}}, "Invalid text: log/file"},
      {"settings", {{"security/certificate", "/dev/null"}}, "Invalid text: security/certificate"},
      {"settings", {{"security/certificate", notACertificate}}, "Invalid text: security/certificate"},
      {"server",
       {{"server/externalConfig", true}, {"server/externalConfigFile", path("missing.conf")}},
       "Choose a readable external configuration file."},
  };
  const QByteArray before = settingsText();
  for (const Case &c : cases) {
    SCOPED_TRACE(
        QJsonDocument(QJsonObject::fromVariantMap(c.fields)).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(save(QString::fromLatin1(c.scope), withFields(c.fields)), c.expected);
  }
  EXPECT_EQ(settingsText(), before);
  EXPECT_TRUE(m_shell->calls.isEmpty());
}

TEST_F(WorkspaceSaveTest, LayoutChecksRunInOrderAndARefusedDraftLeavesTheLayout)
{
  host();
  const QVariantMap valid = serverDraft(configuration());
  const std::vector<LayoutRefusal> cases = {
      {"columns", [](QVariantMap &d) { d.insert("columns", 6); },
       "Changing grid dimensions is not supported."},
      {"fractional rows", [](QVariantMap &d) { d.insert("rows", 3.5); },
       "Changing grid dimensions is not supported."},
      {"index outside", [](QVariantMap &d) { setComputerKey(d, 1, "index", 15); },
       "Invalid or occupied computer position."},
      {"index taken", [](QVariantMap &d) { setComputerKey(d, 1, "index", 7); },
       "Invalid or occupied computer position."},
      {"fractional index", [](QVariantMap &d) { setComputerKey(d, 1, "index", 8.5); },
       "Invalid or occupied computer position."},
      {"address alias", [](QVariantMap &d) { setComputerKey(d, 1, "aliases", QStringList{"10.0.0.1"}); },
       "Aliases cannot be IP addresses."},
      {"bad name", [](QVariantMap &d) { setComputerKey(d, 1, "name", "lap top"); },
       "Computer names and aliases may hold only 1–255 letters, numbers, dots, underscores or hyphens: lap "
       "top"},
      // A Mac's default name, as a person may type it.
      {"a Mac's name",
       [](QVariantMap &d) { setComputerKey(d, 1, "name", QString::fromUtf8("Jane\u2019s MacBook Pro")); },
       QString::fromUtf8(
           "Computer names and aliases may hold only 1–255 letters, numbers, dots, underscores or "
           "hyphens: Jane\u2019s MacBook Pro")},
      {"name over 255", [](QVariantMap &d) { setComputerKey(d, 1, "name", QString(256, 'n')); },
       "Computer names and aliases may hold only 1–255 letters, numbers, dots, underscores or hyphens: " +
           QString(256, 'n')},
      {"alias repeats a name", [](QVariantMap &d) { setComputerKey(d, 1, "aliases", QStringList{"desk"}); },
       "Computer names and aliases must be unique (letter case does not count): desk"},
      // The core compares names without regard to case.
      {"name repeats another in other letters", [](QVariantMap &d) { setComputerKey(d, 1, "name", "DESK"); },
       "Computer names and aliases must be unique (letter case does not count): DESK"},
      {"alias repeats a name in other letters",
       [](QVariantMap &d) { setComputerKey(d, 1, "aliases", QStringList{"Desk"}); },
       "Computer names and aliases must be unique (letter case does not count): Desk"},
      // The settings store and the core strip these marks from a computer's own name.
      {"trailing hyphen", [](QVariantMap &d) { setComputerKey(d, 1, "name", "laptop-"); },
       "Computer names and aliases cannot begin or end with a dot, underscore or hyphen: laptop-"},
      {"leading dot of an alias",
       [](QVariantMap &d) { setComputerKey(d, 1, "aliases", QStringList{".lap"}); },
       "Computer names and aliases cannot begin or end with a dot, underscore or hyphen: .lap"},
      {"local flag", [](QVariantMap &d) { setComputerKey(d, 1, "local", "no"); },
       "Invalid local computer flag."},
      {"second local", [](QVariantMap &d) { setComputerKey(d, 1, "local", true); },
       "The local computer name must match this device."},
      {"options",
       [](QVariantMap &d) {
         setComputerKey(d, 1, "corners", QVariantList{false, false, false});
       },
       "Invalid computer options."},
      {"modifier 7",
       [](QVariantMap &d) {
         setComputerKey(d, 1, "modifiers", QVariantList{0, 1, 2, 3, 4, 5, 7});
       },
       "Invalid modifier mapping."},
      {"modifier 2.5",
       [](QVariantMap &d) {
         setComputerKey(d, 1, "modifiers", QVariantList{0, 1, 2.5, 3, 4, 5, 6});
       },
       "Invalid modifier mapping."},
      {"corner",
       [](QVariantMap &d) {
         setComputerKey(d, 1, "corners", QVariantList{false, 1, false, false});
       },
       "Invalid corner option."},
      {"fix",
       [](QVariantMap &d) {
         setComputerKey(d, 1, "fixes", QVariantList{false, false, "on", false});
       },
       "Invalid compatibility option."},
      {"corner size", [](QVariantMap &d) { setComputerKey(d, 1, "cornerSize", 1000); },
       "Invalid corner size."},
      {"focus", [](QVariantMap &d) { setComputerKey(d, 1, "weakX11Focus", "no"); }, "Invalid focus option."},
      {"no local", [](QVariantMap &d) { setComputerKey(d, 0, "local", false); },
       "The layout must contain exactly one local computer."},
      {"empty hotkey", [](QVariantMap &d) { setHotkeyKey(d, "keys", QVariantList{}); },
       "Invalid hotkey sequence."},
      {"two modifiers in one element",
       [](QVariantMap &d) {
         setHotkeyKey(d, "keys", QVariantList{0x06000000, 76});
       },
       "Invalid hotkey sequence."},
      {"two keys",
       [](QVariantMap &d) {
         setHotkeyKey(d, "keys", QVariantList{65, 66});
       },
       "Invalid hotkey sequence."},
      {"duplicate",
       [](QVariantMap &d) {
         QVariantList hotkeys = d.value("hotkeys").toList();
         hotkeys.append(hotkeys.first());
         d.insert("hotkeys", hotkeys);
       },
       "Duplicate hotkey sequence."},
      {"type 11", [](QVariantMap &d) { setHotkeyKey(d, "type", 11, true); }, "Invalid action type."},
      {"type 2.5", [](QVariantMap &d) { setHotkeyKey(d, "type", 2.5, true); }, "Invalid action type."},
      {"flag", [](QVariantMap &d) { setHotkeyKey(d, "onRelease", "x", true); }, "Invalid action flag."},
      {"direction", [](QVariantMap &d) { setHotkeyKey(d, "direction", 4, true); },
       "Invalid action direction or lock mode."},
      {"key action without keys", [](QVariantMap &d) { setHotkeyKey(d, "type", 0, true); },
       "Invalid action key sequence."},
      {"mouse action on a key",
       [](QVariantMap &d) {
         setHotkeyKey(d, "type", 8, true);
         setHotkeyKey(d, "keys", QVariantList{65}, true);
       },
       "Action and input type do not match."},
      {"target", [](QVariantMap &d) { setHotkeyKey(d, "target", "lap", true); },
       "Choose an existing target computer."},
      {"receivers", [](QVariantMap &d) { setHotkeyKey(d, "computers", QStringList{"nobody"}, true); },
       "Unknown action computer."},
  };
  const ServerConfig layoutBefore = *m_layout;
  for (const LayoutRefusal &c : cases) {
    SCOPED_TRACE(c.name);
    QVariantMap draft = valid;
    c.edit(draft);
    EXPECT_EQ(save("server", draft), c.expected);
  }
  EXPECT_TRUE(*m_layout == layoutBefore);
  EXPECT_FALSE(Settings::value(Settings::Computer::Name.arg("laptop")).isValid() &&
               !Settings::value(Settings::Computer::Name.arg("laptop")).toString().isEmpty());

  EXPECT_EQ(save("server", valid), "");
  EXPECT_EQ(m_layout->computers().at(8).name(), "laptop");
  EXPECT_EQ(m_layout->computers().at(8).aliases(), QStringList{"lap"});
  EXPECT_TRUE(m_layout->computers().at(7).isServer());
  ASSERT_EQ(m_layout->hotkeys().size(), 1);
  EXPECT_EQ(m_layout->hotkeys().first().actions().first().switchComputerName(), "laptop");
  // A first server save chooses server mode.
  EXPECT_EQ(m_core->mode(), Settings::CoreMode::Server);
}

// The code that changes the layout stores it, once, with no window to do it: a rename of this
// computer and a page save each commit the layout one time, and a commit the layout refuses (this
// computer renamed to another's alias) comes back to the page with nothing changed.
TEST_F(WorkspaceSaveTest, ARenameAndAPageSaveEachStoreTheLayoutOnceAndARefusalReachesThePage)
{
  int index = -1;
  ASSERT_TRUE(m_layout->fixNoServer(QStringLiteral("desk"), index));
  Computer tablet(QStringLiteral("tablet"));
  tablet.aliases() = QStringList{QStringLiteral("slate")};
  m_layout->computers()[8] = tablet;
  ASSERT_FALSE(m_layout->commit());
  host();
  LogCapture log;
  const auto commits = [&log] { return log.count(QStringLiteral("committing server config")); };

  EXPECT_EQ(send("name", {{"value", "office"}}).result, "");
  EXPECT_EQ(commits(), 1);
  EXPECT_EQ(ServerConfig(5, 3).computers().at(7).name(), "office");

  EXPECT_EQ(send("name", {{"value", "slate"}}).result,
            "Computer names and aliases must be unique (letter case does not count): slate");
  // The core compares names without regard to case: another computer's name in other letters
  // is refused the same way, naming the computer that has it.
  EXPECT_EQ(send("name", {{"value", "TABLET"}}).result,
            "Computer names and aliases must be unique (letter case does not count): tablet");
  EXPECT_EQ(Settings::value(Settings::Core::ComputerName).toString(), "office");
  EXPECT_EQ(commits(), 1);
  EXPECT_EQ(Settings::value(Settings::Core::ComputerName).toString(), "office");
  EXPECT_EQ(m_layout->computers().at(7).name(), "office");
  EXPECT_EQ(ServerConfig(5, 3).computers().at(7).name(), "office");
  EXPECT_TRUE(ServerConfig(5, 3).computers().at(7).isServer());

  EXPECT_EQ(save("server", serverDraft(configuration())), "");
  EXPECT_EQ(commits(), 2);
  EXPECT_EQ(ServerConfig(5, 3).computers().at(8).name(), "laptop");
}

TEST_F(WorkspaceSaveTest, ASaveOfWhatTheSettingsFileHoldsChangesAndRestartsNothing)
{
  // Values read back from the settings file are texts; the page's are typed.
  Settings::save(false);
  QFile file(Settings::settingsFile());
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(
      "\n[client]\nxScrollScale=1.5\ninvertXScroll=true\n[core]\nport=24999\n[security]\nkeySize=4096\n"
      "[log]\nlevel=DEBUG\n");
  file.close();
  m_settings.setUpDefaultLocations("tolvane_gui_workspace_tests");
  ASSERT_EQ(Settings::value(Settings::Core::Port).typeId(), QMetaType::QString);
  ASSERT_EQ(Settings::value(Settings::Core::Port).toString(), "24999");

  host();
  startCore(Settings::CoreMode::Client);
  std::vector<ProcessState> states;
  QObject::connect(m_core.get(), &brimlock::gui::CoreProcess::processStateChanged,
                   [&states](ProcessState state) { states.push_back(state); });
  QSignalSpy changed(qobject_cast<Settings *>(Settings::instance()), &Settings::settingsChanged);

  // The page sends back every field of a scope as the model published it.
  for (const char *scope : {"client", "settings"}) {
    SCOPED_TRACE(scope);
    QVariantMap fields;
    for (const QVariant &field : configuration().value("fields").toList()) {
      const QVariantMap map = field.toMap();
      if (map.value("scope") == scope) {
        fields.insert(map.value("key").toString(), map.value("value"));
      }
    }
    EXPECT_EQ(save(scope, withFields(fields)), "");
  }
  pumpFor(300);
  QStringList written;
  for (const QList<QVariant> &signal : changed) {
    written.append(signal.first().toString());
  }
  // The language is the GUI's own; applying it may store it again.
  written.removeAll(Settings::Core::Language);
  EXPECT_TRUE(written.isEmpty()) << written.join(", ").toStdString();
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(m_core->processState(), ProcessState::Started);
}

TEST_F(WorkspaceSaveTest, RestoringTheDefaultLogLevelSaves)
{
  Settings::setValue(Settings::Log::Level, QStringLiteral("DEBUG"));
  host();
  // Restore Defaults puts each field's published default into the draft.
  QString defaultLevel;
  for (const QVariant &field : configuration().value("fields").toList()) {
    if (field.toMap().value("key") == Settings::Log::Level) {
      defaultLevel = field.toMap().value("default").toString();
    }
  }
  EXPECT_EQ(defaultLevel, "INFO");
  EXPECT_EQ(save("settings", withFields({{Settings::Log::Level, defaultLevel}})), "");
  EXPECT_EQ(Settings::value(Settings::Log::Level).toString(), "INFO");
  // The stored default's own spelling is accepted as well.
  EXPECT_EQ(save("settings", withFields({{Settings::Log::Level, "Debug"}})), "");
  EXPECT_EQ(Settings::value(Settings::Log::Level).toString(), "DEBUG");
}

TEST_F(WorkspaceSaveTest, AServerSaveRewritesTheConfigurationTextAndRestartsARunningCore)
{
  host();
  startCore(Settings::CoreMode::Server);
  const QString text = Settings::serverConfigFile();
  ASSERT_TRUE(QFile::exists(text));
  ASSERT_TRUE(QFile::remove(text));
  std::vector<ProcessState> states;
  QObject::connect(m_core.get(), &brimlock::gui::CoreProcess::processStateChanged,
                   [&states](ProcessState state) { states.push_back(state); });

  EXPECT_EQ(save("server", serverDraft(configuration())), "");
  ASSERT_TRUE(waitFor([&] { return !states.empty() && states.back() == ProcessState::Started; }, 60000));
  EXPECT_EQ(states.front(), ProcessState::Stopping);
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  EXPECT_TRUE(written.contains("\tlaptop:\n")) << written.toStdString();
  EXPECT_TRUE(written.contains("switchToScreen(laptop)"));
}

TEST_F(WorkspaceSaveTest, ALanguageOnlySettingsSaveDoesNotRestart)
{
  host();
  startCore(Settings::CoreMode::Server);
  std::vector<ProcessState> states;
  QObject::connect(m_core.get(), &brimlock::gui::CoreProcess::processStateChanged,
                   [&states](ProcessState state) { states.push_back(state); });
  EXPECT_EQ(save("settings", withFields({{Settings::Core::Language, "zh_TW"}})), "");
  pumpFor(300);
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(save("settings", withFields({{Settings::Core::Port, 24801}})), "");
  ASSERT_TRUE(waitFor([&] { return !states.empty() && states.back() == ProcessState::Started; }, 60000));
}

TEST_F(WorkspaceSaveTest, ACertificateChangeReopensTheAudioListenerOnlyAfterASuccessfulSave)
{
  FakeAudio audio;
  host(&audio);
  EXPECT_EQ(save("settings", withFields({{Settings::Security::Certificate, "relative.pem"}})),
            "Invalid text: security/certificate");
  EXPECT_TRUE(audio.calls.isEmpty());
  EXPECT_EQ(save("settings", withFields({{Settings::Security::Certificate, path("other.pem")}})), "");
  EXPECT_EQ(audio.calls, QStringList({"audioReceive:off", "audioReceive:on"}));
  EXPECT_EQ(Settings::value(Settings::Security::Certificate).toString(), path("other.pem"));
}

} // namespace
