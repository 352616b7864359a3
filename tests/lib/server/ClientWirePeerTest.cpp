// The server end against the protocol's own wire peer as the client: the
// whole exchange from the hello to chunked clipboards, as another
// implementation of the framing and format language sees it.
#include "ListenerHarness.h"
#include "support/WirePeerProcess.h"

#include "protocol/Clipboard.h"

namespace {

using wire::str;
using wire::u16;
using wire::u32;
using wire::u8;

class ClientWirePeerTest : public ListenerHarness
{
protected:
  void SetUp() override { startListener(); }

  // The next report line that is not a keep-alive.
  std::string expectLine(WirePeerProcess &peer)
  {
    std::string line;
    const std::string keepAlive = WirePeerProcess::packetLine("CALV");
    const auto next = [&] {
      while (peer.tryLine(line)) {
        if (line != keepAlive) {
          return true;
        }
      }
      return false;
    };
    if (!runUntil(next)) {
      ADD_FAILURE() << "no line from the wire peer";
      return std::string();
    }
    return line;
  }

  ClientProxy *handshake(WirePeerProcess &peer, int minor)
  {
    EXPECT_EQ(expectLine(peer), "connected 1");
    EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine(std::string(kDialectQuillet) + u16(1) + u16(8)));
    peer.command("send 1 kMsgHelloBack Quillet 1 " + std::to_string(minor) + " peer");
    EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("QINF"));
    if (minor == 8) {
      EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("LSYN" + str("ende")));
    }
    peer.command("send 1 kMsgDInfo 0 0 2560 1440 0 100 100");
    EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("CIAK"));
    std::unique_ptr<ClientProxy> proxy;
    runUntil([&] { return (proxy = m_listener->getNextClient()) != nullptr; });
    if (proxy == nullptr) {
      return nullptr;
    }
    m_taken.push_back(std::move(proxy));
    return m_taken.back().get();
  }
};

TEST_F(ClientWirePeerTest, AVersionOnePointEightClientIsDrivenWithLanguagesAndPhysicalKeys)
{
  WirePeerProcess peer(m_port);
  ClientProxy *proxy = handshake(peer, 8);
  ASSERT_NE(proxy, nullptr);
  proxy->enter(5, 6, 1, 0x2000, false);
  proxy->keyDown(0x41, 0x1, 0x0c, "de");
  proxy->keyRepeat(0x41, 0x1, 2, 0x0c, "de");
  proxy->keyUp(0x41, 0x1, 0x0c);
  proxy->mouseRelativeMove(-1, 2);
  proxy->mouseWheel(0, 120);
  proxy->secureInputNotification("Keychain");
  EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("CINN" + u16(5) + u16(6) + u32(1) + u16(0x2000)));
  EXPECT_EQ(expectLine(peer),
            WirePeerProcess::packetLine("DKDL" + u16(0x41) + u16(1) + u16(0x0c) + str("de")));
  EXPECT_EQ(expectLine(peer),
            WirePeerProcess::packetLine("DKRP" + u16(0x41) + u16(1) + u16(2) + u16(0x0c) + str("de")));
  EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("DKUP" + u16(0x41) + u16(1) + u16(0x0c)));
  EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("DMRM" + u16(0xffff) + u16(2)));
  EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("DMWM" + u16(0) + u16(120)));
  EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("SECN" + str("Keychain")));
  int32_t x, y;
  proxy->getCursorPos(x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
}

TEST_F(ClientWirePeerTest, AVersionOnePointZeroClientGetsTheOldestForms)
{
  WirePeerProcess peer(m_port);
  ClientProxy *proxy = handshake(peer, 0);
  ASSERT_NE(proxy, nullptr);
  proxy->keyDown(0x41, 0x1, 0x0c, "de");
  proxy->mouseRelativeMove(-1, 2);
  proxy->mouseWheel(30, 120);
  proxy->leave();
  EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("DKDN" + u16(0x41) + u16(1)));
  EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("DMWM" + u16(120)));
  EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("COUT"));
}

TEST_F(ClientWirePeerTest, AnIncompatibleClientReadsTheRefusalAndIsDisconnected)
{
  WirePeerProcess peer(m_port);
  EXPECT_EQ(expectLine(peer), "connected 1");
  expectLine(peer);
  peer.command("send 1 kMsgHelloBack Halvern 1 9 peer");
  EXPECT_EQ(expectLine(peer), WirePeerProcess::packetLine("EICV" + u16(1) + u16(8)));
  EXPECT_EQ(expectLine(peer), "event 1 StreamInputShutdown");
}

TEST_F(ClientWirePeerTest, ClipboardsTravelInChunksBothWaysWithinTheLimit)
{
  const std::size_t textSize = 1000;
  const std::size_t marshalled = 12 + textSize; // one format: count, format, length, text
  m_server.m_clipboardLimit = marshalled;
  WirePeerProcess peer(m_port);
  ClientProxy *proxy = handshake(peer, 6);
  ASSERT_NE(proxy, nullptr);
  int changes = 0;
  m_events.addHandler(brimlock::EventTypes::ClipboardChanged, proxy->getEventTarget(),
                      [&](const Event &) { ++changes; });

  peer.command("clipboard 1 0 7 " + std::to_string(textSize));
  EXPECT_TRUE(expectLine(peer).rfind("sent clipboard 1 1000 ", 0) == 0);
  ASSERT_TRUE(runUntil([&] { return changes == 1; }));
  Clipboard received;
  proxy->getClipboard(0, &received);
  received.open(0);
  EXPECT_EQ(received.get(IClipboard::kText).size(), textSize);
  received.close();

  // One byte over the limit: ignored, and the connection stays.
  peer.command("clipboard 1 0 8 " + std::to_string(textSize + 1));
  expectLine(peer);
  peer.command("send 1 kMsgCClipboard 0 9");
  int grabs = 0;
  m_events.addHandler(brimlock::EventTypes::ClipboardGrabbed, proxy->getEventTarget(),
                      [&](const Event &) { ++grabs; });
  ASSERT_TRUE(runUntil([&] { return grabs == 1; }));
  EXPECT_EQ(changes, 1);

  // From the server: start, data and end reach the peer as one clipboard.
  Clipboard clipboard;
  clipboard.open(0);
  clipboard.empty();
  clipboard.add(IClipboard::kText, std::string(700000, 'z'));
  clipboard.close();
  proxy->setClipboard(0, &clipboard);
  EXPECT_EQ(expectLine(peer), "chunk 1 0 0 Started");
  EXPECT_EQ(expectLine(peer), "chunk 1 0 0 InProgress");
  EXPECT_EQ(expectLine(peer), "chunk 1 0 0 InProgress");
  EXPECT_EQ(expectLine(peer), "chunk 1 0 0 Finished");
  EXPECT_TRUE(expectLine(peer).rfind("clipboard 1 0 0 700000 ", 0) == 0);
}

} // namespace
