// Clipboard content in chunks from protocol 1.6: what the proxy writes for a
// new clipboard, and how it assembles one from the client within the
// server's size limit.
#include "ListenerHarness.h"

#include "protocol/Clipboard.h"
#include "server/ClipboardEventInfo.h"

namespace {

using wire::str;
using wire::u32;
using wire::u8;

std::string chunk(ClipboardID id, uint32_t sequence, int mark, const std::string &payload)
{
  return "DCLP" + u8(id) + u32(sequence) + u8(mark) + str(payload);
}

// The marshalled form of a clipboard holding only the text.
std::string marshalledText(const std::string &text)
{
  return u32(1) + u32(IClipboard::kText) + str(text);
}

class ClientProxyClipboardTest : public ListenerHarness
{
protected:
  void SetUp() override
  {
    startListener();
    m_skipKeepAlive = true;
  }

  ClientProxy *connectWatched(WireClient &client, int minor)
  {
    ClientProxy *proxy = connect(client, minor);
    if (proxy != nullptr) {
      m_events.addHandler(brimlock::EventTypes::ClipboardChanged, proxy->getEventTarget(),
                          [this](const Event &event) {
                            m_changes.push_back(*static_cast<const ClipboardEventInfo *>(event.getData()));
                          });
      m_events.addHandler(brimlock::EventTypes::ClipboardGrabbed, proxy->getEventTarget(),
                          [this](const Event &) { ++m_grabs; });
    }
    return proxy;
  }

  std::vector<ClipboardEventInfo> m_changes;
  int m_grabs = 0;
};

TEST_F(ClientProxyClipboardTest, ANewClipboardIsSentOnceInStartDataAndEndChunks)
{
  WireClient client(m_port);
  ClientProxy *proxy = connectWatched(client, 6);
  ASSERT_NE(proxy, nullptr);
  Clipboard clipboard;
  clipboard.open(0);
  clipboard.empty();
  clipboard.add(IClipboard::kText, "shared text");
  clipboard.close();
  const std::string data = marshalledText("shared text");

  proxy->setClipboard(kClipboardSelection, &clipboard);
  proxy->setClipboard(kClipboardSelection, &clipboard);
  EXPECT_EQ(expectPacket(client), chunk(1, 0, 1, std::to_string(data.size())));
  EXPECT_EQ(expectPacket(client), chunk(1, 0, 2, data));
  EXPECT_EQ(expectPacket(client), chunk(1, 0, 3, ""));
  proxy->leave();
  EXPECT_EQ(expectPacket(client), "COUT");

  // Marked dirty again (another computer took the clipboard), it goes again.
  proxy->grabClipboard(kClipboardSelection);
  EXPECT_EQ(expectPacket(client), "CCLP" + u8(1) + u32(0));
  proxy->setClipboard(kClipboardSelection, &clipboard);
  EXPECT_EQ(expectPacket(client), chunk(1, 0, 1, std::to_string(data.size())));
}

TEST_F(ClientProxyClipboardTest, BeforeOnePointSixNoContentIsSent)
{
  WireClient client(m_port);
  ClientProxy *proxy = connectWatched(client, 5);
  ASSERT_NE(proxy, nullptr);
  Clipboard clipboard;
  proxy->setClipboard(kClipboardClipboard, &clipboard);
  proxy->leave();
  EXPECT_EQ(expectPacket(client), "COUT");
}

TEST_F(ClientProxyClipboardTest, AClipboardOfExactlyTheLimitIsTakenAndOneByteMoreIsIgnored)
{
  const std::string fits = marshalledText("hello");
  const std::string tooBig = marshalledText("hello!");
  m_server.m_clipboardLimit = fits.size();
  WireClient client(m_port);
  ClientProxy *proxy = connectWatched(client, 7);
  ASSERT_NE(proxy, nullptr);

  client.sendRaw(WireClient::packet(chunk(0, 4, 1, std::to_string(fits.size()))) +
                 WireClient::packet(chunk(0, 4, 2, fits)) + WireClient::packet(chunk(0, 4, 3, "")));
  ASSERT_TRUE(runUntil([&] { return m_changes.size() == 1; }));
  EXPECT_EQ(m_changes[0].m_id, 0);
  EXPECT_EQ(m_changes[0].m_sequenceNumber, 4u);
  Clipboard received;
  EXPECT_TRUE(proxy->getClipboard(0, &received));
  received.open(0);
  EXPECT_EQ(received.get(IClipboard::kText), "hello");
  received.close();

  client.sendRaw(WireClient::packet(chunk(0, 5, 1, std::to_string(tooBig.size()))) +
                 WireClient::packet(chunk(0, 5, 2, tooBig)) + WireClient::packet(chunk(0, 5, 3, "")) +
                 WireClient::packet("CCLP" + u8(0) + u32(6)));
  ASSERT_TRUE(runUntil([&] { return m_grabs == 1; }));
  EXPECT_EQ(m_changes.size(), 1u);
  EXPECT_FALSE(client.isClosed());
  EXPECT_FALSE(m_log.contains("invalid message from client \"client\": DCLP"));
}

TEST_F(ClientProxyClipboardTest, ChunksOutOfOrderAreInvalidButTheConnectionStays)
{
  WireClient client(m_port);
  ClientProxy *proxy = connectWatched(client, 6);
  ASSERT_NE(proxy, nullptr);
  client.sendRaw(WireClient::packet(chunk(0, 1, 2, "stray")) + WireClient::packet("CCLP" + u8(0) + u32(2)));
  ASSERT_TRUE(runUntil([&] { return m_grabs == 1; }));
  EXPECT_TRUE(m_log.contains("invalid message from client \"client\": DCLP"));
  EXPECT_TRUE(m_changes.empty());
}

} // namespace
