// What each protocol version's proxy writes for each server operation, byte
// for byte, and how it reads what the client sends: a real listener, real
// loopback sockets and a client that speaks the wire format.
#include "ListenerHarness.h"

#include "server/ClipboardEventInfo.h"

#include <functional>

namespace {

using wire::str;
using wire::u16;
using wire::u32;
using wire::u8;

// The server's operations, each with what every version writes for it; an
// empty text means nothing is written.
struct WireCase
{
  const char *name;
  std::function<void(ClientProxy &)> call;
  std::function<std::string(int minor)> expected;
};

std::string keyFields(int minor, bool withLanguage)
{
  std::string fields = u16(0x61) + u16(0x2002);
  if (minor >= 1) {
    fields += u16(0x26);
  }
  if (withLanguage && minor >= 8) {
    fields += str("de");
  }
  return fields;
}

const WireCase kWireCases[] = {
    {"enter", [](ClientProxy &p) { p.enter(10, -20, 7, 0x1003, true); },
     [](int) { return "CINN" + u16(10) + u16(0xffec) + u32(7) + u16(0x1003); }},
    {"leave", [](ClientProxy &p) { EXPECT_TRUE(p.leave()); }, [](int) { return std::string("COUT"); }},
    {"keyDown", [](ClientProxy &p) { p.keyDown(0x61, 0x2002, 0x26, "de"); },
     [](int minor) { return (minor >= 8 ? "DKDL" : "DKDN") + keyFields(minor, true); }},
    {"keyRepeat", [](ClientProxy &p) { p.keyRepeat(0x61, 0x2002, 3, 0x26, "de"); },
     [](int minor) {
       std::string fields = u16(0x61) + u16(0x2002) + u16(3);
       if (minor >= 1) {
         fields += u16(0x26);
       }
       if (minor >= 8) {
         fields += str("de");
       }
       return "DKRP" + fields;
     }},
    {"keyUp", [](ClientProxy &p) { p.keyUp(0x61, 0x2002, 0x26); },
     [](int minor) { return "DKUP" + keyFields(minor, false); }},
    {"keyBeyondSixteenBits", [](ClientProxy &p) { p.keyDown(0x10061, 0, 0x26, "de"); },
     [](int) { return std::string(); }},
    {"keyUpBeyondSixteenBits", [](ClientProxy &p) { p.keyUp(0x1EFE1, 0, 0x26); },
     [](int) { return std::string(); }},
    {"mouseDown", [](ClientProxy &p) { p.mouseDown(1); }, [](int) { return "DMDN" + u8(1); }},
    {"mouseUp", [](ClientProxy &p) { p.mouseUp(3); }, [](int) { return "DMUP" + u8(3); }},
    {"mouseMove", [](ClientProxy &p) { p.mouseMove(-5, 300); },
     [](int) { return "DMMV" + u16(0xfffb) + u16(300); }},
    {"mouseRelativeMove", [](ClientProxy &p) { p.mouseRelativeMove(3, -4); },
     [](int minor) { return minor >= 2 ? "DMRM" + u16(3) + u16(0xfffc) : std::string(); }},
    {"mouseWheel", [](ClientProxy &p) { p.mouseWheel(120, -240); },
     [](int minor) { return "DMWM" + (minor >= 3 ? u16(120) : std::string()) + u16(0xff10); }},
    {"screensaver", [](ClientProxy &p) { p.screensaver(true); }, [](int) { return "CSEC" + u8(1); }},
    {"grabClipboard", [](ClientProxy &p) { p.grabClipboard(1); },
     [](int) { return "CCLP" + u8(1) + u32(0); }},
    {"setOptions",
     [](ClientProxy &p) {
       p.setOptions({0x5353434D, 5});
     },
     [](int) { return "DSOP" + u32(2) + u32(0x5353434D) + u32(5); }},
    {"oddOptions",
     [](ClientProxy &p) {
       p.setOptions({0x48415254, 100, 7});
     },
     [](int) { return std::string(); }},
    {"secureInput", [](ClientProxy &p) { p.secureInputNotification("Vault"); },
     [](int minor) { return minor >= 7 ? "SECN" + str("Vault") : std::string(); }},
};

class ClientProxyWireTest : public ListenerHarness
{
protected:
  void SetUp() override
  {
    startListener();
    m_skipKeepAlive = true;
  }

  // The next packet, after the operation; a marker (a press of button 9)
  // written after it shows that the operation itself wrote nothing.
  std::string writtenBy(WireClient &client, ClientProxy &proxy,
                        const std::function<void(ClientProxy &)> &call)
  {
    const std::string marker = "DMDN" + u8(9);
    call(proxy);
    proxy.mouseDown(9);
    std::string body = expectPacket(client);
    if (body == marker) {
      return std::string();
    }
    EXPECT_EQ(expectPacket(client), marker);
    return body;
  }
};

TEST_F(ClientProxyWireTest, EveryVersionWritesTheMessagesOfItsVersion)
{
  for (int minor = 0; minor <= 8; ++minor) {
    WireClient client(m_port);
    ClientProxy *proxy = connect(client, minor, "v" + std::to_string(minor));
    ASSERT_NE(proxy, nullptr);
    for (const WireCase &c : kWireCases) {
      EXPECT_EQ(writtenBy(client, *proxy, c.call), c.expected(minor)) << c.name << " on 1." << minor;
    }
  }
  EXPECT_TRUE(m_log.contains("key id 0x10061 does not fit the protocol, not sent to \"v0\""));
}

TEST_F(ClientProxyWireTest, AVersionOnePointEightProxyAnnouncesTheServerLanguagesRightAfterQinf)
{
  m_server.m_layouts = {"en", "fr", "de"};
  WireClient client(m_port);
  expectPacket(client);
  client.sendPacket(wire::helloReply(kDialectQuillet, 1, 8, "client"));
  EXPECT_EQ(expectPacket(client), "QINF");
  EXPECT_EQ(expectPacket(client), "LSYN" + str("enfrde"));
}

TEST_F(ClientProxyWireTest, NoLanguageAnnouncementWithoutServerLanguages)
{
  m_server.m_layouts.clear();
  WireClient client(m_port);
  expectPacket(client);
  client.sendPacket(wire::helloReply(kDialectQuillet, 1, 8, "client"));
  EXPECT_EQ(expectPacket(client), "QINF");
  client.sendPacket(wire::info(0, 0, 100, 100, 1, 1));
  EXPECT_EQ(expectPacket(client), "CIAK");
  EXPECT_TRUE(m_log.contains("failed to read server languages"));
}

class ClientMessagesTest : public ClientProxyWireTest
{
protected:
  ClientProxy *connectWatched(WireClient &client, int minor)
  {
    ClientProxy *proxy = connect(client, minor);
    if (proxy != nullptr) {
      for (auto type : {brimlock::EventTypes::ClipboardGrabbed, brimlock::EventTypes::ComputerShapeChanged,
                        brimlock::EventTypes::ClientProxyDisconnected}) {
        m_events.addHandler(type, proxy->getEventTarget(), [this, type](const Event &event) {
          m_seen.push_back(type);
          if (type == brimlock::EventTypes::ClipboardGrabbed) {
            m_grabs.push_back(*static_cast<const ClipboardEventInfo *>(event.getData()));
          }
        });
      }
    }
    return proxy;
  }

  bool seen(brimlock::EventTypes type) const { return std::count(m_seen.begin(), m_seen.end(), type) > 0; }

  std::vector<brimlock::EventTypes> m_seen;
  std::vector<ClipboardEventInfo> m_grabs;
};

TEST_F(ClientMessagesTest, AnInvalidMessageDropsOnlyItsOwnPacket)
{
  WireClient client(m_port);
  ClientProxy *proxy = connectWatched(client, 6);
  ASSERT_NE(proxy, nullptr);
  client.sendRaw(WireClient::packet("XXXXjunk") + WireClient::packet("CCLP" + u8(0) + u32(5)) +
                 WireClient::packet("CCLP" + u8(1) + u32(6)));
  ASSERT_TRUE(runUntil([&] { return m_grabs.size() == 2; }));
  EXPECT_EQ(m_grabs[0].m_id, 0);
  EXPECT_EQ(m_grabs[0].m_sequenceNumber, 5u);
  EXPECT_EQ(m_grabs[1].m_id, 1);
  EXPECT_TRUE(m_log.contains("invalid message from client \"client\": XXXX"));
  EXPECT_FALSE(seen(brimlock::EventTypes::ClientProxyDisconnected));
}

TEST_F(ClientMessagesTest, AMessageCodeWithControlBytesIsLoggedEscaped)
{
  WireClient client(m_port);
  ClientProxy *proxy = connectWatched(client, 6);
  ASSERT_NE(proxy, nullptr);
  client.sendRaw(WireClient::packet("\nE:x") + WireClient::packet("CCLP" + u8(0) + u32(1)));
  ASSERT_TRUE(runUntil([&] { return m_grabs.size() == 1; }));
  EXPECT_TRUE(m_log.contains("invalid message from client \"client\": \\x0aE:x"));
  for (const QString &line : m_log.linesWith("invalid message")) {
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
  }
}

TEST_F(ClientMessagesTest, ClipboardContentBeforeOnePointSixAndABadClipboardIdAreInvalid)
{
  WireClient client(m_port);
  ClientProxy *proxy = connectWatched(client, 5);
  ASSERT_NE(proxy, nullptr);
  client.sendRaw(WireClient::packet("DCLP" + u8(0) + u32(1) + u8(1) + str("4")) +
                 WireClient::packet("CCLP" + u8(2) + u32(1)) + WireClient::packet("CCLP" + u8(1) + u32(9)));
  ASSERT_TRUE(runUntil([&] { return m_grabs.size() == 1; }));
  EXPECT_EQ(m_grabs[0].m_sequenceNumber, 9u);
  EXPECT_TRUE(m_log.contains("invalid message from client \"client\": DCLP"));
  EXPECT_TRUE(m_log.contains("invalid message from client \"client\": CCLP"));
}

TEST_F(ClientMessagesTest, FileTransferAndDragMessagesAreDroppedFromOnePointFive)
{
  for (int minor : {4, 5}) {
    WireClient client(m_port);
    m_grabs.clear();
    ASSERT_NE(connectWatched(client, minor), nullptr);
    client.sendRaw(WireClient::packet("DFTR" + u8(1) + str("chunk")) +
                   WireClient::packet("DDRG" + u16(1) + str("/tmp/a")) +
                   WireClient::packet("CCLP" + u8(0) + u32(3)));
    ASSERT_TRUE(runUntil([&] { return m_grabs.size() == 1; }));
  }
  // Refused by the 1.4 proxy only.
  EXPECT_EQ(m_log.linesWith("invalid message from client \"client\": DFTR").size(), 1);
  EXPECT_EQ(m_log.linesWith("invalid message from client \"client\": DDRG").size(), 1);
}

TEST_F(ClientMessagesTest, NewScreenInfoIsStoredWithTheCursorMovedInsideTheScreen)
{
  WireClient client(m_port);
  ClientProxy *proxy = connectWatched(client, 3);
  ASSERT_NE(proxy, nullptr);
  client.sendPacket(wire::info(0, 0, 1921, 1081, 2000, 50));
  EXPECT_EQ(expectPacket(client), "CIAK");
  ASSERT_TRUE(runUntil([&] { return seen(brimlock::EventTypes::ComputerShapeChanged); }));
  int32_t x, y, w, h;
  proxy->getShape(x, y, w, h);
  EXPECT_EQ(w, 1921);
  EXPECT_EQ(h, 1081);
  proxy->getCursorPos(x, y);
  EXPECT_EQ(x, 960);
  EXPECT_EQ(y, 540);
}

TEST_F(ClientMessagesTest, AMessageShorterThanItsCodeEndsTheConnection)
{
  WireClient client(m_port);
  ASSERT_NE(connectWatched(client, 6), nullptr);
  client.sendPacket("CA");
  EXPECT_TRUE(runUntil([&] { return seen(brimlock::EventTypes::ClientProxyDisconnected); }));
  EXPECT_TRUE(m_log.contains("incomplete message from \"client\": 2 bytes"));
  EXPECT_TRUE(expectClosed(client));
}

TEST_F(ClientMessagesTest, AFieldBeyondTheReadersLimitIsAProtocolError)
{
  WireClient client(m_port);
  ASSERT_NE(connectWatched(client, 5), nullptr);
  client.sendPacket("DFTR" + u8(1) + u32(2 * 1024 * 1024) + "x");
  EXPECT_TRUE(runUntil([&] { return seen(brimlock::EventTypes::ClientProxyDisconnected); }));
  EXPECT_TRUE(m_log.contains("protocol error from client \"client\""));
}

} // namespace
