// The core program started with settings and layout files that cannot be used: every invalid port takes the
// same clear error path, a layout file that is no regular file is refused with a clear error (at the start
// and on a reload) and never blocks the core, and a damaged settings file is named as the file that failed.
#include "support/CoreProcess.h"
#include "support/LoopbackPort.h"
#include "support/QtApplication.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/stat.h>

namespace {

class BrokenSettingsTest : public ::testing::Test
{
protected:
  void SetUp() override { ensureQtApplication("tolvane_e2e_tests"); }

  // The settings of a core whose layout file is "server.conf" in its own folder.
  static QByteArray settings(const CoreProcess &core, const QByteArray &port,
                             const QByteArray &remoteHost = "127.0.0.1")
  {
    return "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + port +
           "\n[security]\ntlsEnabled=false\n[server]\nexternalConfig=true\nexternalConfigFile=" +
           core.path("server.conf").toUtf8() + "\n[client]\nremoteHost=" + remoteHost +
           "\n[computer_s]\nname=s\n[log]\nlevel=DEBUG\n";
  }

  // Starts the mode without waiting for its GUI link: the core may end at once.
  static bool startEnding(CoreProcess &core, const QString &mode)
  {
    return core.start(mode, CoreProcess::None);
  }

  // Puts a FIFO or a folder where the core's layout file belongs.
  static bool replaceLayout(const CoreProcess &core, bool fifo)
  {
    const QString layout = core.path("server.conf");
    QFile::remove(layout);
    return fifo ? ::mkfifo(layout.toUtf8().constData(), 0600) == 0 : QDir().mkpath(layout);
  }
};

// The port is digits only, from 1 to 65535: anything else ends the start with "invalid port", never a
// server on a port the system chose or on the value cut to 16 bits, nor a client trying port 0 for ever.
TEST_F(BrokenSettingsTest, EveryInvalidPortEndsTheCoreWithTheSameError)
{
  const struct
  {
    const char *port;
    const char *mode;
    int code;
    const char *remoteHost = "127.0.0.1";
  } cases[] = {
      {"abc", "server", 3},
      {"", "server", 3},
      {"24800.5", "server", 3},
      {" 24800x", "server", 3},
      {"0", "server", 3},
      {"4294967297", "server", 3},
      {"-1", "server", 3},
      {"65536", "server", 3},
      {"abc", "client", 1},
      {"0", "client", 1},
      {"4294967297", "client", 1},
      // The server's own port 0 given with its address.
      {"24800", "client", 1, "127.0.0.1:0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " with port \"" + c.port + "\" and server \"" + c.remoteHost + "\"");
    CoreProcess core{QStringLiteral(TOLVANE_CORE_PATH)};
    ASSERT_TRUE(core.write("server.conf", "section: links\nend\n"));
    ASSERT_TRUE(core.write("settings.conf", settings(core, c.port, c.remoteHost)));
    ASSERT_TRUE(startEnding(core, c.mode)) << core.output();
    ASSERT_TRUE(core.waitForExit()) << core.output();
    EXPECT_EQ(core.exitCode(), c.code) << core.output();
    EXPECT_NE(core.output().find("invalid port"), std::string::npos) << core.output();
    EXPECT_EQ(core.output().find("started server"), std::string::npos) << core.output();
  }
}

// A FIFO would block the core thread when opened, a folder would read as an empty layout.
TEST_F(BrokenSettingsTest, ALayoutFileThatIsNoRegularFileEndsTheStartWithAClearError)
{
  const struct
  {
    bool fifo;
    const char *reason;
  } cases[] = {{true, "is not a regular file"}, {false, "is a folder, not a file"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reason);
    CoreProcess core{QStringLiteral(TOLVANE_CORE_PATH)};
    ASSERT_TRUE(replaceLayout(core, c.fifo));
    ASSERT_TRUE(core.write("settings.conf", settings(core, QByteArray::number(freeLoopbackPort()))));
    ASSERT_TRUE(startEnding(core, "server")) << core.output();
    ASSERT_TRUE(core.waitForExit()) << core.output();
    EXPECT_EQ(core.exitCode(), 4) << core.output();
    EXPECT_NE(core.output().find(c.reason), std::string::npos) << core.output();
    EXPECT_NE(core.output().find("cannot open configuration"), std::string::npos) << core.output();
    EXPECT_EQ(core.output().find("configuration read successfully"), std::string::npos) << core.output();
  }
}

// Replaced while the server runs, the layout file is refused on the reload, the old layout stays, and both a
// stop from the GUI and SIGTERM still end the process.
TEST_F(BrokenSettingsTest, AReloadFromALayoutFileThatIsNoRegularFileKeepsTheServerAndItsStop)
{
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "fifo, stopped by the GUI" : "folder, stopped by SIGTERM");
    CoreProcess core{QStringLiteral(TOLVANE_CORE_PATH)};
    ASSERT_TRUE(core.write("server.conf", "section: links\nend\n"));
    ASSERT_TRUE(core.write("settings.conf", settings(core, QByteArray::number(freeLoopbackPort()))));
    ASSERT_TRUE(core.start("server")) << core.output();
    ASSERT_TRUE(core.waitForReport("connectionState=Listening")) << core.output();

    ASSERT_TRUE(replaceLayout(core, fifo));
    ASSERT_TRUE(core.signal(SIGHUP));
    ASSERT_TRUE(core.waitForOutput("cannot open configuration")) << core.output();
    EXPECT_NE(core.output().find(fifo ? "is not a regular file" : "is a folder, not a file"),
              std::string::npos)
        << core.output();

    if (fifo) {
      EXPECT_TRUE(core.stop(10000)) << core.output();
    } else {
      ASSERT_TRUE(core.signal(SIGTERM));
      ASSERT_TRUE(core.waitForExit(10000)) << core.output();
      EXPECT_EQ(core.exitCode(), 0) << core.output();
    }
  }
}

TEST_F(BrokenSettingsTest, ADamagedSettingsFileIsNamedAndLeftAsItIs)
{
  CoreProcess core{QStringLiteral(TOLVANE_CORE_PATH)};
  const QByteArray damaged = "[core\ncomputerName=s\n[server]\nexternalConfig=true\n";
  ASSERT_TRUE(core.write("settings.conf", damaged));
  ASSERT_TRUE(startEnding(core, "server")) << core.output();
  ASSERT_TRUE(core.waitForExit()) << core.output();
  EXPECT_EQ(core.exitCode(), 4) << core.output();
  const std::string named =
      "cannot read the settings file `" + core.path("settings.conf").toStdString() + "'";
  EXPECT_NE(core.output().find(named), std::string::npos) << core.output();
  EXPECT_EQ(core.output().find("cannot open configuration"), std::string::npos) << core.output();
  QFile file(core.path("settings.conf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), damaged) << "the upkeep did not rewrite what it could not read";
}

} // namespace
