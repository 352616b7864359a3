#include "server/ServerConfigReadException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using brimlock::server::ServerConfigReadException;

TEST(ServerConfigReadException, NamesTheLineAndTheMessage)
{
  const ServerConfigReadException e(12, "unknown side \"middle\"");
  EXPECT_STREQ(e.what(), "read error: line 12: unknown side \"middle\"");
}

TEST(ServerConfigReadException, FillsThePatternWithItsArgument)
{
  const ServerConfigReadException e(3, "unknown computer name \"%{1}\"", "delta");
  EXPECT_STREQ(e.what(), "read error: line 3: unknown computer name \"delta\"");
}

TEST(ServerConfigReadException, MessageWithPercentSignsIsKeptAsItIs)
{
  const ServerConfigReadException e(1, "50% %s %{1}");
  EXPECT_STREQ(e.what(), "read error: line 1: 50% %s %{1}");
}

} // namespace
