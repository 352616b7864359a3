// The core program started with settings and layout files that cannot be used: a layout file that is no
// regular file is refused with a clear error and never blocks the core, and a damaged settings file is named
// as the file that failed.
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
  static QByteArray settings(const CoreProcess &core, const QByteArray &port)
  {
    return "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + port +
           "\n[security]\ntlsEnabled=false\n[server]\nexternalConfig=true\nexternalConfigFile=" +
           core.path("server.conf").toUtf8() + "\n[client]\nremoteHost=127.0.0.1\n[computer_s]\nname=s\n" +
           "[log]\nlevel=DEBUG\n";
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
