#include "support/ChildPrograms.h"
#include "support/CoreFolders.h"
#include "support/LoopbackPort.h"
#include "support/QtPrinters.h"
#include "support/system/DevToolsPage.h"
#include "support/system/VirtualScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs the built Tolvane with a home, configuration, state and temporary folder of its own, so
// that its single-instance key and socket meet only the programs this test starts; the simulated
// Mac of each process records what it did to the application in a file.
class GuiProgramTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_environment = m_folders.environment();
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The window's workspace page runs in the web engine, which refuses root without this.
    m_environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    m_environment.insert(QStringLiteral("TOLVANE_STANDIN_RECORD"), path("record.jsonl"));
  }

  QString path(const QString &name) const { return m_folders.path(name); }

  using Result = ChildPrograms::Result;
  QProcess &start(const QStringList &arguments) { return m_programs.start(arguments); }
  Result run(const QStringList &arguments) { return m_programs.run(arguments); }

  // How often the simulated Macs brought a program to the front.
  int activations() const
  {
    QFile record(path("record.jsonl"));
    return record.open(QIODevice::ReadOnly) ? int(record.readAll().count("{\"event\":\"activate\"}")) : 0;
  }

  // Waits until the running program has opened (it comes to the front once it listens for a
  // second start).
  bool waitForOpen(QProcess &process, int count = 1)
  {
    QElapsedTimer timer;
    timer.start();
    while (activations() < count && timer.elapsed() < 60000 && process.state() == QProcess::Running) {
      process.waitForFinished(20);
    }
    return activations() >= count;
  }

  // Starts the program with its page reachable over the web engine's debugging port, waits until
  // it has opened and attaches the page.
  void startWithPage(DevToolsPage &page)
  {
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    m_environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                         QStringLiteral("127.0.0.1:%1").arg(port));
    QProcess &gui = start({});
    ASSERT_TRUE(waitForOpen(gui)) << gui.readAllStandardError().toStdString();
    ASSERT_TRUE(page.attach([] { return ::socket(AF_INET, SOCK_STREAM, 0); }, port, 60000))
        << page.error().toStdString();
  }

  CoreFolders m_folders;
  // Terminated at the end, so that each releases its single-instance segment.
  ChildPrograms m_programs{QStringLiteral(TOLVANE_PATH), ChildPrograms::Stop::Terminate};
  QProcessEnvironment &m_environment = m_programs.environment();
};

TEST_F(GuiProgramTest, CommandLinesThatEndAtOnce)
{
  struct Case
  {
    QStringList arguments;
    int code;
    const char *outStart; // empty: nothing on standard output
    const char *outHas;
    const char *errHas;
  };
  const Case cases[] = {
      {{"--help"},
       0,
       "Tolvane: 1.0.1\n  Keyboard and mouse sharing utility\n\n",
       "Usage: Tolvane [options]",
       ""},
      {{"-h"}, 0, "Tolvane: 1.0.1\n", "Reset all settings", ""},
      {{"-help"}, 0, "Tolvane: 1.0.1\n", "Display version information", ""},
      {{"--version"}, 0, "Tolvane: 1.0.1\n", "", ""},
      {{"-v"}, 0, "Tolvane: 1.0.1\n", "", ""},
      {{"-version"}, 0, "Tolvane: 1.0.1\n", "", ""},
      {{"--version", "--help"}, 0, "Tolvane: 1.0.1\n  Keyboard", "Usage: Tolvane", ""},
      {{"--bogus"}, 3, "", "", "Unknown option 'bogus'. \nUse --help for more information.\n"},
      {{"-x", "--reset"}, 3, "", "", "\nUse --help for more information.\n"},
      {{"--reset=now"}, 3, "", "", "\nUse --help for more information.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Result result = run(c.arguments);
    EXPECT_EQ(result.code, c.code) << result.err.toStdString();
    // Help and version print what was asked for and nothing else; a wrong command line first
    // names the language its message is in.
    QString out = result.out;
    if (c.code != 0) {
      ASSERT_TRUE(out.startsWith(QStringLiteral("initial language: "))) << out.toStdString();
      out = out.mid(out.indexOf('\n') + 1);
    } else {
      EXPECT_FALSE(result.err.contains(QStringLiteral("settings file"))) << result.err.toStdString();
    }
    if (*c.outStart == '\0') {
      EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    } else {
      EXPECT_TRUE(out.startsWith(QString::fromUtf8(c.outStart))) << out.toStdString();
    }
    EXPECT_TRUE(result.out.contains(QString::fromUtf8(c.outHas))) << result.out.toStdString();
    EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.errHas))) << result.err.toStdString();
    EXPECT_FALSE(result.out.contains(QStringLiteral(TOLVANE_PATH)));
  }
  // None of them took the single-instance key or opened anything.
  EXPECT_EQ(activations(), 0);
  const QStringList left =
      QDir(path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
  EXPECT_TRUE(left.filter(QStringLiteral("tolvane")).isEmpty()) << left.join(' ').toStdString();
  // Nor did they create a settings file, a state file or a folder for them.
  for (const char *folder : {"config", "state"}) {
    const QStringList made =
        QDir(path(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(made.isEmpty()) << folder << ": " << made.join(' ').toStdString();
  }
}

// The stored file stays as it was, byte for byte, and nothing is said about it.
TEST_F(GuiProgramTest, HelpAndVersionLeaveAnExistingSettingsFileAlone)
{
  const QString file = path("config/Tolvane/Tolvane.conf");
  ASSERT_TRUE(QDir().mkpath(path("config/Tolvane")));
  const QByteArray stored = "[core]\nlanguage=zh_TW\n";
  QFile settings(file);
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(stored);
  settings.close();
  for (const char *option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const Result result = run({option});
    EXPECT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.startsWith(QStringLiteral("Tolvane: 1.0.1\n"))) << result.out.toStdString();
    EXPECT_FALSE(result.err.contains(QStringLiteral("settings file"))) << result.err.toStdString();
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), stored);
    settings.close();
    EXPECT_EQ(QDir(path("config/Tolvane")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Tolvane.conf")});
    EXPECT_TRUE(QDir(path("state")).isEmpty());
  }
}

TEST_F(GuiProgramTest, ASecondStartWakesTheFirstAndEnds)
{
  QProcess &first = start({});
  ASSERT_TRUE(waitForOpen(first));

  // The help of a second start leaves the running one alone.
  EXPECT_EQ(run({"--help"}).code, 0);
  EXPECT_EQ(activations(), 1);

  const Result second = run({"-reset"});
  EXPECT_EQ(second.code, 5) << second.err.toStdString();
  EXPECT_TRUE(waitForOpen(first, 2));
  EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(GuiProgramTest, TheFirstStartAfterACrashRuns)
{
  QProcess &crashed = start({});
  ASSERT_TRUE(waitForOpen(crashed));
  crashed.kill();
  crashed.waitForFinished();

  QProcess &next = start({});
  EXPECT_TRUE(waitForOpen(next, 2)) << next.readAllStandardError().toStdString();
}

TEST_F(GuiProgramTest, ResetOptionStartsFromTheDefaults)
{
  const QString folder = path("config/Tolvane");
  ASSERT_TRUE(QDir().mkpath(folder + "/tls"));
  const QStringList names{QStringLiteral("Tolvane.conf"),        QStringLiteral("tolvane-server.conf"),
                          QStringLiteral("tls/tolvane.pem"),     QStringLiteral("tls/tolvane.pem.backup-1"),
                          QStringLiteral("tls/trusted-servers"), QStringLiteral("notes.txt")};
  for (const QString &name : names) {
    QFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(name == "Tolvane.conf" ? "[core]\ncomputerName=old-name\n" : "x\n");
  }
  const QString state = path("state/Tolvane.state");
  QFile stateFile(state);
  ASSERT_TRUE(stateFile.open(QIODevice::WriteOnly));
  stateFile.write("[gui]\nwindowGeometry=@Rect(1 2 3 4)\n");
  stateFile.close();

  QProcess &gui = start({"-reset"});
  ASSERT_TRUE(waitForOpen(gui));

  // Nothing of the old folder is left: the old certificate, its old copies, the trust and every
  // other file went with the reset; the window made a new certificate.
  for (const QString &name : names.mid(1)) {
    if (name != QLatin1String("tls/tolvane.pem")) {
      EXPECT_FALSE(QFileInfo::exists(folder + "/" + name)) << name.toStdString();
    }
  }
  QFile certificate(folder + "/tls/tolvane.pem");
  if (certificate.open(QIODevice::ReadOnly)) {
    EXPECT_TRUE(certificate.readAll().contains("BEGIN CERTIFICATE"));
  }
  QFile settings(folder + "/Tolvane.conf");
  if (settings.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(settings.readAll().contains("old-name"));
  }
  if (stateFile.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(stateFile.readAll().contains("@Rect(1 2 3 4)"));
  }
}

// A freshly started program on an ordinary simulated Mac, seen only through its own page as a
// person sees it: the audio page lists the built-in microphone and speakers and says the virtual
// microphone is installed, and the microphone test shows the level of the tone the scenario
// plays into the microphone, once the permission the test asks for has been granted.
TEST_F(GuiProgramTest, TheAudioPageOfAnOrdinaryMacShowsItsDevicesAndTheMicrophonesLevel)
{
  QFile scenario(path("scenario.jsonl"));
  ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
  scenario.write("{\"microphone\": {\"tone\": 1000, \"level\": -12}}\n");
  scenario.close();
  m_environment.insert(QStringLiteral("TOLVANE_STANDIN_SCENARIO"), scenario.fileName());
  DevToolsPage page;
  ASSERT_NO_FATAL_FAILURE(startWithPage(page));
  const auto waitUntil = [&page](const QString &script, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!page.evaluate(script).toBool()) {
      if (deadline.hasExpired()) {
        return false;
      }
      QThread::msleep(50);
    }
    return true;
  };

  // The page takes commands once the program has given it its state: the audio panel's refresh
  // button is enabled from then on.
  ASSERT_TRUE(waitUntil(QStringLiteral("(() => { const b = document.querySelector("
                                       "'button[aria-label=\"Refresh audio devices\"]');"
                                       " return b !== null && !b.disabled; })()"),
                        60000))
      << page.text().toStdString();
  ASSERT_TRUE(page.click(QStringLiteral("Audio settings"), 30000)) << page.text().toStdString();
  EXPECT_TRUE(page.shows(QStringLiteral("MacBook Pro Microphone"), 30000)) << page.text().toStdString();
  EXPECT_TRUE(page.shows(QStringLiteral("Tolvane virtual microphone is installed."), 30000))
      << page.text().toStdString();
  // The speakers are offered as the echo reference of a speakerphone.
  ASSERT_TRUE(page.click(QStringLiteral("Speakerphone"), 30000));
  EXPECT_TRUE(page.shows(QStringLiteral("MacBook Pro Speakers"), 30000)) << page.text().toStdString();

  ASSERT_TRUE(page.click(QStringLiteral("MacBook Pro Microphone"), 30000));
  // The first start asks for the microphone, and the test goes on by itself once the user has
  // answered: one press, as a person makes it. (A second press could land after the test started
  // and look for a button that is gone.)
  const QString testing = QStringLiteral("document.body.innerText.includes('Stop microphone test')");
  ASSERT_TRUE(page.click(QStringLiteral("Test microphone level"), 30000)) << page.text().toStdString();
  ASSERT_TRUE(waitUntil(testing, 30000)) << page.text().toStdString();
  const QString level = QStringLiteral("Number(document.querySelector('[role=meter][aria-label=\"Microphone "
                                       "level\"]').getAttribute('aria-valuenow'))");
  EXPECT_TRUE(waitUntil(level + QStringLiteral(" > 0"), 30000))
      << "level " << page.evaluate(level).toDouble() << "\n"
      << page.text().toStdString();
}

QByteArray randomBytes(int count)
{
  QRandomGenerator generator(52);
  QByteArray bytes(count, '\0');
  for (char &byte : bytes) {
    byte = static_cast<char>(generator.bounded(256));
  }
  return bytes;
}

// A settings file that cannot be read as settings is kept beside itself under another name, the
// user is told where, and the program starts from the defaults; a file with nothing but comments
// and group names is the program's own and stays.
TEST_F(GuiProgramTest, AnUnreadableSettingsFileIsKeptAsideAndTheProgramStartsAfresh)
{
  static const char garbage[] = "\x7f"
                                "ELF\x02\x01\x01\0\0junk\xff\xfe\nnot a setting\n";
  const struct
  {
    const char *name;
    QByteArray text;
    bool setAside;
  } cases[] = {
      {"garbage", QByteArray(garbage, sizeof(garbage) - 1), true},
      {"does not parse", "[core\ncomputerName=old-name\n", true},
      {"comments and groups only", "; nothing chosen yet\n[core]\n", false},
      // Random bytes parse into keys of their own making; none is the program's.
      {"3,000 random bytes", randomBytes(3000), true},
      {"text of another program", "[window]\nwidth=3\nname=old-name\n", true},
      {"not UTF-8", "[core]\ncomputerName=old-name\xff\xfe\n", true},
      {"the program's own", "[core]\ncomputerName=desk\n[unknown]\nkey=1\n", false},
  };
  const QString folder = path("config/Tolvane");
  const QString file = folder + "/Tolvane.conf";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile settings(file);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(c.text);
    settings.close();

    QProcess &gui = start({});
    ASSERT_TRUE(waitForOpen(gui, activations() + 1));
    const QStringList copies = QDir(folder).entryList({"Tolvane.conf.unreadable-*"}, QDir::Files);
    QString err;
    if (c.setAside) {
      ASSERT_EQ(copies.size(), 1) << QDir(folder).entryList().join(' ').toStdString();
      QFile copy(folder + "/" + copies.constFirst());
      ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
      EXPECT_EQ(copy.readAll(), c.text);
      const QString told = QStringLiteral("The settings file %1 could not be read. It has been kept as %2")
                               .arg(file, copy.fileName());
      QElapsedTimer timer;
      timer.start();
      while (!err.contains(told) && timer.elapsed() < 30000 && gui.state() == QProcess::Running) {
        gui.waitForFinished(20);
        err += QString::fromUtf8(gui.readAllStandardError());
      }
      EXPECT_TRUE(err.contains(told)) << err.toStdString();
    } else {
      EXPECT_TRUE(copies.isEmpty());
    }
    gui.terminate();
    ASSERT_TRUE(gui.waitForFinished(60000));
    err += QString::fromUtf8(gui.readAllStandardError());
    // What the program writes now is a settings file again, without the old text.
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray now = settings.readAll();
    settings.close();
    EXPECT_TRUE(now.contains("[core]")) << now.toStdString();
    EXPECT_FALSE(now.contains("junk") || now.contains("old-name")) << now.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("could not be read")), c.setAside ? 1 : 0) << err.toStdString();
  }
}

// A pipe in place of the settings file would hold the program in its first read, before any
// window: it is moved aside unopened, the user is told, and the program starts from the
// defaults. Help and version do not look at it at all.
TEST_F(GuiProgramTest, APipeInPlaceOfTheSettingsFileIsMovedAsideUnopened)
{
  const QString folder = path("config/Tolvane");
  const QString file = folder + "/Tolvane.conf";
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);

  const Result help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(QFileInfo(file).exists());

  QProcess &gui = start({});
  ASSERT_TRUE(waitForOpen(gui));
  const QStringList copies =
      QDir(folder).entryList({"Tolvane.conf.unreadable-*"}, QDir::AllEntries | QDir::System);
  ASSERT_EQ(copies.size(), 1) << QDir(folder).entryList().join(' ').toStdString();
  const QFileInfo copy(folder + "/" + copies.constFirst());
  EXPECT_FALSE(copy.isFile());
  EXPECT_TRUE(copy.exists());
  QString err;
  QElapsedTimer timer;
  timer.start();
  const QString told = QStringLiteral("The settings file %1 could not be read. It has been kept as %2")
                           .arg(file, copy.filePath());
  while (!err.contains(told) && timer.elapsed() < 30000 && gui.state() == QProcess::Running) {
    gui.waitForFinished(20);
    err += QString::fromUtf8(gui.readAllStandardError());
  }
  EXPECT_TRUE(err.contains(told)) << err.toStdString();
  gui.terminate();
  ASSERT_TRUE(gui.waitForFinished(60000));
  EXPECT_TRUE(QFileInfo(file).isFile());
}

// On an 800 x 600 screen the window opens within the screen, and a person reaches Settings and
// Start sharing with the pointer: the click of the X server's own input starts sharing. The
// screen is drawn into build/screenshots/gui-small-screen.png.
TEST_F(GuiProgramTest, OnASmallScreenTheWindowFitsAndStartSharingIsReached)
{
  VirtualScreen screen(QStringLiteral("800x600"));
  ASSERT_TRUE(screen.ok()) << screen.error().toStdString();
  const int port = freeLoopbackPort();
  const int sharingPort = freeLoopbackPort();
  ASSERT_NE(port, 0);
  ASSERT_NE(sharingPort, 0);
  ASSERT_TRUE(QDir().mkpath(path("config/Tolvane")));
  QFile settings(path("config/Tolvane/Tolvane.conf"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(QStringLiteral("[core]\ncoreMode=2\ncomputerName=desk\nport=%1\ninterface=127.0.0.1\n"
                                "[gui]\nenableUpdateCheck=false\n[security]\ntlsEnabled=false\n")
                     .arg(sharingPort)
                     .toUtf8());
  settings.close();
  m_environment.insert(QStringLiteral("DISPLAY"), screen.name());
  m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  m_environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                       QStringLiteral("127.0.0.1:%1").arg(port));

  QProcess &gui = start({});
  ASSERT_TRUE(waitForOpen(gui)) << gui.readAllStandardError().toStdString();
  DevToolsPage page;
  ASSERT_TRUE(page.attach([] { return ::socket(AF_INET, SOCK_STREAM, 0); }, port, 60000))
      << page.error().toStdString();
  ASSERT_TRUE(page.shows(QStringLiteral("Not running"), 60000)) << page.text().toStdString();

  const std::optional<VirtualScreen::Window> shown = screen.mainWindow();
  ASSERT_TRUE(shown.has_value());
  const VirtualScreen::Window main = *shown;
  EXPECT_GE(main.x, 0);
  EXPECT_GE(main.y, 0);
  EXPECT_LE(main.x + main.width, 800);
  EXPECT_LE(main.y + main.height, 600);

  // Where the page shows a button, in the window's coordinates (the page fills the window).
  const auto place = [&page](const QString &label) {
    const QJsonValue rect = page.evaluate(
        QStringLiteral("(() => { const b = [...document.querySelectorAll('button')].find((e) => "
                       "e.textContent.trim() === '%1' || e.getAttribute('aria-label') === '%1'); if (!b) "
                       "return null; const r = b.getBoundingClientRect(); return [r.left, r.top, r.right, "
                       "r.bottom]; })()")
            .arg(label));
    const QJsonArray edges = rect.toArray();
    // The edges may fall between pixels.
    const auto at = [&edges](int i) { return qRound(edges[i].toDouble()); };
    return edges.size() == 4 ? QRect(QPoint(at(0), at(1)), QPoint(at(2) - 1, at(3) - 1)) : QRect();
  };
  const QRect inside(0, 0, main.width, main.height);
  for (const char *label : {"Settings", "Start sharing"}) {
    const QRect button = place(QString::fromLatin1(label));
    EXPECT_FALSE(button.isEmpty()) << label;
    EXPECT_TRUE(inside.contains(button)) << label;
  }
  const QImage before = screen.grab(main);
  ASSERT_FALSE(before.isNull());
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(TOLVANE_BUILD_DIR "/screenshots")));
  EXPECT_TRUE(before.save(QStringLiteral(TOLVANE_BUILD_DIR "/screenshots/gui-small-screen.png")));

  const QPoint start = place(QStringLiteral("Start sharing")).center();
  ASSERT_TRUE(screen.click(main, start.x(), start.y()));
  EXPECT_TRUE(page.shows(QStringLiteral("Waiting for computers"), 60000)) << page.text().toStdString();

  // The program quits while its screen is still there: one whose X server goes away ends at once,
  // and the core it started would be left running.
  gui.terminate();
  EXPECT_TRUE(gui.waitForFinished(60000));
}

} // namespace

// A person on a client types a server address. Text that cannot be a host name or address is
// refused where it is typed, with the rule, and is never saved; an address that does not
// resolve is tried, and the page says why the client is not connected while the core keeps
// trying.
TEST_F(GuiProgramTest, AClientPageRefusesAMistypedAddressAndSaysWhyItIsNotConnected)
{
  DevToolsPage page;
  ASSERT_NO_FATAL_FAILURE(startWithPage(page));
  ASSERT_TRUE(page.shows(QStringLiteral("Not running"), 60000)) << page.text().toStdString();

  ASSERT_TRUE(page.click(QStringLiteral("Use another computer"), 30000)) << page.text().toStdString();
  ASSERT_TRUE(page.fill(QStringLiteral("Server address"), QStringLiteral("no such host!"), 30000));
  ASSERT_TRUE(page.click(QStringLiteral("Save address"), 30000));
  EXPECT_TRUE(page.shows(QStringLiteral("Enter a host name (letters, digits, hyphens and dots) or an IP "
                                        "address, optionally followed by a colon and a port."),
                         30000))
      << page.text().toStdString();
  EXPECT_FALSE(page.text().contains(QStringLiteral("Server: no such host!"))) << page.text().toStdString();

  // ".invalid" is a name that never resolves.
  ASSERT_TRUE(page.fill(QStringLiteral("Server address"), QStringLiteral("no-such-host.invalid"), 30000));
  ASSERT_TRUE(page.click(QStringLiteral("Save address"), 30000));
  ASSERT_TRUE(page.shows(QStringLiteral("Server: no-such-host.invalid"), 30000)) << page.text().toStdString();
  ASSERT_TRUE(page.click(QStringLiteral("Connect"), 30000)) << page.text().toStdString();
  EXPECT_TRUE(
      page.shows(QStringLiteral("The server address was not found. Check the name you entered."), 60000))
      << page.text().toStdString();
  EXPECT_TRUE(page.shows(QStringLiteral("Connecting…"), 1000)) << page.text().toStdString();
}
