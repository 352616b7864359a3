#include "protocol/InputMessages.h"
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

class InputMessagesTest : public ::testing::Test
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

struct VersionCase
{
  int minor;
  std::string keyDown;
  std::string keyRepeat;
  std::string keyUp;
  std::string wheel;
};

TEST_F(InputMessagesTest, FormatsFollowTheVersionInEffect)
{
  const VersionCase cases[] = {
      {0, "DKDN" + hex("0061 0001"), "DKRP" + hex("0061 0001 0002"), "DKUP" + hex("0061 0001"),
       "DMWM" + hex("0078")},
      {1, "DKDN" + hex("0061 0001 0026"), "DKRP" + hex("0061 0001 0002 0026"), "DKUP" + hex("0061 0001 0026"),
       "DMWM" + hex("0078")},
      {3, "DKDN" + hex("0061 0001 0026"), "DKRP" + hex("0061 0001 0002 0026"), "DKUP" + hex("0061 0001 0026"),
       "DMWM" + hex("fff1 0078")},
      {8, "DKDL" + hex("0061 0001 0026 00000002") + "fr", "DKRP" + hex("0061 0001 0002 0026 00000002") + "fr",
       "DKUP" + hex("0061 0001 0026"), "DMWM" + hex("fff1 0078")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.minor);
    EXPECT_TRUE(InputMessages::keyDown(&m_stream, c.minor, 0x61, 0x10001, 38, "fr"));
    EXPECT_EQ(sent(), toHex(c.keyDown));
    EXPECT_TRUE(InputMessages::keyRepeat(&m_stream, c.minor, 0x61, 0x10001, 2, 38, "fr"));
    EXPECT_EQ(sent(), toHex(c.keyRepeat));
    EXPECT_TRUE(InputMessages::keyUp(&m_stream, c.minor, 0x61, 0x10001, 38));
    EXPECT_EQ(sent(), toHex(c.keyUp));
    InputMessages::mouseWheel(&m_stream, c.minor, -15, 120);
    EXPECT_EQ(sent(), toHex(c.wheel));
  }
}

TEST_F(InputMessagesTest, KeyThatDoesNotFitSixteenBitsIsNeverSent)
{
  // 0x1EFE1 would arrive as 0xEFE1, a Shift key.
  for (int minor : {0, 1, 8}) {
    EXPECT_FALSE(InputMessages::keyDown(&m_stream, minor, 0x1EFE1, 0, 1, "en"));
    EXPECT_FALSE(InputMessages::keyRepeat(&m_stream, minor, 0x1F600, 0, 1, 1, "en"));
    EXPECT_FALSE(InputMessages::keyUp(&m_stream, minor, 0x10000, 0, 1));
  }
  EXPECT_TRUE(m_stream.writeSizes().empty());

  EXPECT_TRUE(InputMessages::keyDown(&m_stream, 8, 0xFFFF, 0, 1, "en"));
  EXPECT_EQ(sent(), toHex("DKDL" + hex("ffff 0000 0001 00000002") + "en"));
}

TEST_F(InputMessagesTest, HelloInBothDialects)
{
  for (const std::string word : {kDialectQuillet, kDialectHalvern}) {
    ProtocolUtil::writef(&m_stream, kMsgHello, &word, kProtocolMajorVersion, kProtocolMinorVersion);
    EXPECT_EQ(sent(), toHex(word + hex("0001 0008")));
  }
}

TEST_F(InputMessagesTest, HelloReplyEchoesTheWordAsDataNotFormat)
{
  // The client answers with the seven bytes it received, whatever they are.
  const std::string word = "%s%s%s%";
  const std::string name = "laptop";
  ProtocolUtil::writef(&m_stream, kMsgHelloBack, &word, 1, 8, &name);
  EXPECT_EQ(sent(), toHex(word + hex("0001 0008 00000006") + name));
}

} // namespace
