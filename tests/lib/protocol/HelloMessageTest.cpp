#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"

#include "WireBytes.h"
#include "support/ArchTestEnvironment.h"
#include "support/ManualEventQueue.h"
#include "support/MemoryStream.h"

#include <gtest/gtest.h>

using wire::hex;
using wire::toHex;

namespace {

class HelloMessageTest : public ::testing::Test
{
protected:
  std::string sent()
  {
    const std::string bytes = m_stream.written();
    m_stream.clearWritten();
    return toHex(bytes);
  }

  ManualEventQueue m_events;
  MemoryStream m_stream{&m_events};
};

TEST_F(HelloMessageTest, HelloInBothDialects)
{
  for (const std::string word : {kDialectQuillet, kDialectHalvern}) {
    ProtocolUtil::writef(&m_stream, kMsgHello, &word, kProtocolMajorVersion, kProtocolMinorVersion);
    EXPECT_EQ(sent(), toHex(word + hex("0001 0008")));
  }
}

TEST_F(HelloMessageTest, HelloReplyEchoesTheWordAsDataNotFormat)
{
  // The client answers with the seven bytes it received, whatever they are.
  const std::string word = "%s%s%s%";
  const std::string name = "laptop";
  ProtocolUtil::writef(&m_stream, kMsgHelloBack, &word, 1, 8, &name);
  EXPECT_EQ(sent(), toHex(word + hex("0001 0008 00000006") + name));
}

} // namespace
