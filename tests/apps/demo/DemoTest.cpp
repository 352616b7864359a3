// The demonstration of the README's first command, run as a user runs it: it ends by itself
// with exit code 0 and its account shows the pointer, the text, the click and the clipboard
// arriving on the client, both cores connected over TLS with the trusted certificates, and the
// pointer back on the server.
#include "support/QtApplication.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

namespace {

TEST(DemoTest, TheAccountShowsTheMainJobDoneOverTls)
{
  ensureQtApplication("tolvane_demo_tests");
  const CommandResult run =
      runCommand(QStringLiteral(TOLVANE_DEMO_PATH), {"--core", QStringLiteral(TOLVANE_CORE_PATH)});
  const QString account = QString::fromUtf8(run.out);
  ASSERT_EQ(run.exitCode, 0) << account.toStdString() << run.err.toStdString();
  for (const char *line : {
           "  desk (server core): connectionState=Connected, secureSocket=TLS",
           "  laptop (client core): connectionState=Connected, secureSocket=TLS",
           "  laptop: the pointer arrived at (",
           "  laptop: text typed: \"tolvane\"\n",
           "  laptop: left button clicked at (",
           "  laptop: clipboard text arrived: \"Hello from desk\"\n",
           "  desk:   the pointer came back over laptop's left edge: cursor shown again at (",
           "Both cores stopped (exit code 0).",
       }) {
    EXPECT_TRUE(account.contains(QString::fromUtf8(line))) << line << "\n" << account.toStdString();
  }
  EXPECT_EQ(account.count(QStringLiteral("peer certificate is the trusted one")), 2) << account.toStdString();
}

} // namespace
