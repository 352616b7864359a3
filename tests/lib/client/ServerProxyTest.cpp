// The server proxy on golden input: packets as a server sends them, delivered
// through the packet stream, and what reaches the computer, the wire and the
// Client in return.

#include "ClientTestFixture.h"

#include "client/ServerProxy.h"
#include "client/ServerProxy1_8.h"
#include "computer/Computer.h"
#include "protocol/Clipboard.h"
#include "protocol/ClipboardChunk.h"
#include "protocol/OptionTypes.h"
#include "protocol/PacketStreamFilter.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "support/MemoryStream.h"
#include "support/RecordingInjectionComputer.h"

#include <memory>

using brimlock::server::optionCode;
using Calls = std::vector<std::string>;

namespace {

std::string frame(const std::string &body)
{
  const auto n = static_cast<uint32_t>(body.size());
  std::string bytes{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
  return bytes + body;
}

} // namespace

class ServerProxyTest : public ClientTestFixture
{
protected:
  void SetUp() override
  {
    ClientTestFixture::SetUp();
    auto backEnd = std::make_unique<RecordingInjectionComputer>(&m_events);
    m_backEnd = backEnd.get();
    m_computer = std::make_unique<brimlock::Computer>(std::move(backEnd), &m_events);
    m_backEnd->takeCalls();
    m_client = std::make_unique<Client>(&m_events, "laptop", NetworkAddress("127.0.0.1", 24800), nullptr,
                                        m_computer.get());
    m_client->setLayoutSource([] { return std::vector<std::string>{"en"}; });
    m_wire = std::make_unique<MemoryStream>(&m_events);
    recordClientEvents(m_computer->getEventTarget());
    freshConnection();
  }

  // A new packet stream over the wire, without a proxy yet; disconnect
  // requests are recorded as "close <message>" or "refuse <message>".
  void freshConnection()
  {
    m_proxy.reset();
    m_stream.reset();
    m_stream = std::make_unique<PacketStreamFilter>(&m_events, m_wire.get(), false);
    m_events.addHandler(
        brimlock::EventTypes::ClientDisconnectRequested, m_stream->getEventTarget(),
        [this](const Event &event) {
          const auto *request = dynamic_cast<const Client::DisconnectRequest *>(event.getDataObject());
          m_requests.push_back(
              (request->m_kind == Client::DisconnectRequest::Kind::Refusal ? "refuse " : "close ") +
              request->m_message);
        });
  }

  void TearDown() override
  {
    m_proxy.reset();
    m_stream.reset();
    m_client.reset();
    m_computer.reset();
    ClientTestFixture::TearDown();
  }

  template <class Proxy = ServerProxy1_8> void makeProxy()
  {
    freshConnection();
    m_proxy = std::make_unique<Proxy>(m_client.get(), m_stream.get(), &m_events);
  }

  // One message body written with the format language.
  template <typename... Args> std::string message(const char *format, Args... args)
  {
    MemoryStream scratch(&m_events);
    ProtocolUtil::writef(&scratch, format, args...);
    return scratch.written();
  }

  // The messages arrive together, in one read, and are handled.
  void receive(const std::vector<std::string> &bodies)
  {
    std::string bytes;
    for (const std::string &body : bodies) {
      bytes += frame(body);
    }
    m_wire->deliver(bytes);
    settle();
  }

  void settle()
  {
    Event event;
    while (m_events.getEvent(event, 0.0)) {
      m_events.dispatchEvent(event);
      Event::deleteData(event);
    }
  }

  // Ends the hand-shake as a server does; forgets what it caused.
  void handshake()
  {
    const std::vector<uint32_t> none;
    receive({message(kMsgCResetOptions), message(kMsgDSetOptions, &none)});
    m_backEnd->takeCalls();
    m_wire->clearWritten();
    m_clientEvents.clear();
  }

  // The bodies written to the server since the last call.
  std::vector<std::string> takeWritten()
  {
    std::vector<std::string> bodies;
    const std::string &bytes = m_wire->written();
    for (size_t at = 0; at + 4 <= bytes.size();) {
      const uint32_t n = (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
                         (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
      bodies.push_back(bytes.substr(at + 4, n));
      at += 4 + n;
    }
    m_wire->clearWritten();
    return bodies;
  }

  std::vector<std::string> takeWrittenCodes()
  {
    std::vector<std::string> codes;
    for (const std::string &body : takeWritten()) {
      codes.push_back(body.substr(0, 4));
    }
    return codes;
  }

  std::string clipboardData(const std::string &text)
  {
    Clipboard clipboard;
    clipboard.open(0);
    clipboard.add(IClipboard::kText, text);
    clipboard.close();
    return clipboard.marshall();
  }

  // A "DCLP" message of one chunk, as the sending side writes it.
  std::string chunkMessage(ClipboardChunk *chunk)
  {
    MemoryStream scratch(&m_events);
    ClipboardChunk::send(&scratch, chunk);
    delete chunk;
    return scratch.written();
  }

  RecordingInjectionComputer *m_backEnd = nullptr;
  std::unique_ptr<brimlock::Computer> m_computer;
  std::unique_ptr<Client> m_client;
  std::unique_ptr<MemoryStream> m_wire;
  std::unique_ptr<PacketStreamFilter> m_stream;
  std::unique_ptr<ServerProxy> m_proxy;
  std::vector<std::string> m_requests;
};

// Each message the client obeys, alone in its read, reaches the computer with
// its values and is answered with "CNOP".
TEST_F(ServerProxyTest, EachInputMessageReachesTheComputerWithItsValues)
{
  makeProxy();
  handshake();
  const std::vector<uint32_t> halfDuplexCaps{optionCode("HDCL"), 1};
  const std::string language = "fr";
  const std::string english = "en";

  struct Case
  {
    std::string body;
    Calls expected;
  };
  const std::vector<Case> cases = {
      {message(kMsgCEnter, 5, -6, 7, 0), {"mouseMove 5,-6", "enter"}},
      {message(kMsgDMouseMove, 100, -5), {"mouseMove 100,-5"}},
      {message(kMsgDMouseRelMove, -3, 4), {"mouseRelativeMove -3,4"}},
      {message(kMsgDMouseWheel, 0, -120), {"mouseWheel 0,-120"}},
      {message(kMsgDMouseDown, 1), {"mouseDown 1"}},
      {message(kMsgDMouseUp, 3), {"mouseUp 3"}},
      {message(kMsgDKeyDown1_1, 0x61, 0x2, 0x26), {"keyDown id=0x0061 mask=0x0002 button=38 lang="}},
      {message(kMsgDKeyDown, 0x62, 0x1, 0x27, &language),
       {"keyDown id=0x0062 mask=0x0001 button=39 lang=fr"}},
      {message(kMsgDKeyRepeat, 0x63, 0, 3, 0x28, &english),
       {"keyRepeat id=0x0063 mask=0x0000 count=3 button=40 lang=en"}},
      {message(kMsgDKeyUp, 0x61, 0, 0x26), {"keyUp button=38"}},
      {message(kMsgCClipboard, 0, 9), {"grabClipboard 0"}},
      {message(kMsgDSetOptions, &halfDuplexCaps), {"setOptions 2"}},
      {message(kMsgCResetOptions), {"resetOptions"}},
      // Button 1 went down above and never up: leaving lets go of it.
      {message(kMsgCLeave), {"mouseUp 1", "leave"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body.substr(0, 4));
    receive({c.body});
    EXPECT_EQ(m_backEnd->takeCalls(), c.expected);
    EXPECT_EQ(takeWrittenCodes(), std::vector<std::string>{"CNOP"});
  }
  EXPECT_TRUE(m_requests.empty());
}

TEST_F(ServerProxyTest, ClipboardInChunksReachesTheComputerWhole)
{
  makeProxy();
  handshake();
  const std::string data = clipboardData("hello");
  receive({chunkMessage(ClipboardChunk::start(0, 4, std::to_string(data.size()))),
           chunkMessage(ClipboardChunk::data(0, 4, data)), chunkMessage(ClipboardChunk::end(0, 4))});
  EXPECT_EQ(m_backEnd->takeCalls(), Calls{"setClipboard 0 hello"});
  EXPECT_TRUE(logContains("clipboard was updated"));
}

TEST_F(ServerProxyTest, ModifiersAreRemappedAsTheOptionsAsk)
{
  makeProxy();
  handshake();
  struct Case
  {
    uint32_t mapAltTo;
    uint16_t key;
    uint16_t mask;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {4, kKeyAlt_L, KeyModifierAlt, "keyDown id=0xefe7 mask=0x0008 button=1 lang="},
      {9, kKeyAlt_R, KeyModifierAlt | KeyModifierShift, "keyDown id=0xef7e mask=0x0021 button=1 lang="},
      {4, kKeyCapsLock, KeyModifierAlt, "keyDown id=0xefe5 mask=0x0008 button=1 lang="},
  };
  for (const Case &c : cases) {
    const std::vector<uint32_t> options{optionCode("MMFA"), c.mapAltTo};
    receive({message(kMsgDSetOptions, &options), message(kMsgDKeyDown1_1, c.key, c.mask, 1)});
    const Calls calls = m_backEnd->takeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], c.expected);
  }
  receive({message(kMsgCResetOptions), message(kMsgDKeyDown1_1, kKeyAlt_L, KeyModifierAlt, 1)});
  EXPECT_EQ(m_backEnd->takeCalls(), (Calls{"resetOptions", "keyDown id=0xefe9 mask=0x0004 button=1 lang="}));
}

TEST_F(ServerProxyTest, MotionWaitingInOneReadIsCoalescedAndDeliveredBeforeTheNextInput)
{
  makeProxy();
  handshake();
  struct Case
  {
    std::vector<std::string> bodies;
    Calls expected;
  };
  const std::vector<Case> cases = {
      {{message(kMsgDMouseMove, 1, 1), message(kMsgDMouseMove, 2, 2), message(kMsgDMouseMove, 3, 3)},
       {"mouseMove 3,3"}},
      {{message(kMsgDMouseMove, 4, 4), message(kMsgDMouseDown, 1)}, {"mouseMove 4,4", "mouseDown 1"}},
      {{message(kMsgDMouseRelMove, 3, 4), message(kMsgDMouseRelMove, 5, -1)}, {"mouseRelativeMove 8,3"}},
      {{message(kMsgDMouseRelMove, 3, 4), message(kMsgDMouseMove, 9, 9), message(kMsgCNoop)},
       {"mouseMove 9,9"}},
      {{message(kMsgDMouseMove, 7, 7), message(kMsgCEnter, 50, 60, 1, 0)}, {"mouseMove 50,60", "enter"}},
  };
  for (const Case &c : cases) {
    receive(c.bodies);
    EXPECT_EQ(m_backEnd->takeCalls(), c.expected);
  }
}

// A message shorter than its format is dropped alone: the next message in the
// same read is still whole and handled.
TEST_F(ServerProxyTest, ShortMessageIsRefusedWithoutEatingTheNext)
{
  makeProxy();
  handshake();
  struct Case
  {
    std::string shortBody;
  };
  const std::vector<Case> cases = {
      {std::string("DKDN\x00\x61", 6)},
      {std::string("DMMV\x00\x01", 6)},
      {std::string("CINN\x00\x01\x00\x02", 8)},
      {std::string("DSOP\x00\x00\x00\x02\x00\x00", 10)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shortBody.substr(0, 4));
    receive({c.shortBody, message(kMsgDKeyUp, 0x61, 0, 0x26)});
    EXPECT_EQ(m_backEnd->takeCalls(), Calls{"keyUp button=38"});
    EXPECT_EQ(takeWrittenCodes(), std::vector<std::string>{"CNOP"});
  }
  EXPECT_EQ(countLog("short message from server"), 4);
  EXPECT_TRUE(m_requests.empty());
}

// An unknown message is skipped alone, so a key release after it is not lost.
TEST_F(ServerProxyTest, UnknownMessageIsSkippedAlone)
{
  makeProxy();
  handshake();
  receive({std::string("ZZZZ\x01\x02\x03\x04", 8), message(kMsgDKeyUp, 0x61, 0, 0x26)});
  EXPECT_EQ(m_backEnd->takeCalls(), Calls{"keyUp button=38"});
  EXPECT_TRUE(logContains("invalid message from server: ZZZZ"));
  EXPECT_TRUE(m_requests.empty());
}

TEST_F(ServerProxyTest, BrokenInputEndsTheConnection)
{
  struct Case
  {
    std::string body;
    std::string request;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {std::string("DM", 2), "close incomplete message from server", {}},
      // A value count above the reader's limit.
      {std::string("DSOP\x7f\xff\xff\xff", 8), "close invalid message from server", {"EBAD"}},
      {message(kMsgEBad), "close server reported a protocol error", {}},
      {message(kMsgCClose), "close ", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    m_requests.clear();
    makeProxy();
    handshake();
    receive({c.body, message(kMsgDKeyUp, 0x61, 0, 0x26)});
    EXPECT_EQ(m_requests, std::vector<std::string>{c.request});
    EXPECT_EQ(takeWrittenCodes(), c.written);
    EXPECT_TRUE(m_backEnd->takeCalls().empty()) << "nothing read after the request";
  }
}

TEST_F(ServerProxyTest, HandshakeAnswersAndEndsAtTheFirstOptions)
{
  makeProxy();
  receive({message(kMsgQInfo), message(kMsgCKeepAlive), message(kMsgCInfoAck)});
  const std::vector<std::string> written = takeWritten();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], message(kMsgDInfo, 0, 0, 1920, 1080, 0, 10, 20));
  EXPECT_EQ(written[1], "CALV");
  EXPECT_TRUE(m_clientEvents.empty());

  const std::vector<uint32_t> none;
  receive({message(kMsgDSetOptions, &none)});
  EXPECT_EQ(m_backEnd->takeCalls(), (Calls{"setOptions 0", "enable", "grabClipboard 0", "grabClipboard 1"}));
  EXPECT_EQ(m_clientEvents, std::vector<std::string>{"connected"});
  EXPECT_TRUE(takeWritten().empty()) << "nothing is answered in the hand-shake";

  receive({message(kMsgCKeepAlive)});
  EXPECT_EQ(takeWrittenCodes(), (std::vector<std::string>{"CALV", "CNOP"}));
}

// Options of odd length would leave the hand-shake open until the keep-alive
// gives up; the connection ends at once instead.
TEST_F(ServerProxyTest, OddOptionsInTheHandshakeEndTheConnection)
{
  makeProxy();
  const std::vector<uint32_t> odd{optionCode("HART"), 1000, 7};
  receive({message(kMsgDSetOptions, &odd)});
  EXPECT_EQ(m_requests, std::vector<std::string>{"close invalid message from server"});
  EXPECT_EQ(takeWrittenCodes(), std::vector<std::string>{"EBAD"});
  EXPECT_TRUE(m_clientEvents.empty());
  EXPECT_TRUE(m_backEnd->takeCalls().empty());
}

TEST_F(ServerProxyTest, OddOptionsWhileRunningChangeNothing)
{
  makeProxy();
  handshake();
  const std::vector<uint32_t> odd{optionCode("MMFA"), 4, 7};
  receive({message(kMsgDSetOptions, &odd), message(kMsgDKeyDown1_1, kKeyAlt_L, 0, 1)});
  EXPECT_EQ(m_backEnd->takeCalls(), Calls{"keyDown id=0xefe9 mask=0x0000 button=1 lang="});
  EXPECT_TRUE(logContains("options are the incorrect size, can not process them"));
  EXPECT_TRUE(m_requests.empty());
}

TEST_F(ServerProxyTest, RefusalsInTheHandshake)
{
  struct Case
  {
    std::string body;
    std::string request;
  };
  const std::vector<Case> cases = {
      {message(kMsgEUnknown), "refuse server refused client with our name"},
      {message(kMsgEBusy), "refuse server already has a connected client with our name"},
      {message(kMsgEIncompatible, 2, 0), "refuse server has incompatible version"},
      {message(kMsgEBad), "refuse server reported a protocol error"},
  };
  for (const Case &c : cases) {
    m_requests.clear();
    makeProxy();
    receive({c.body});
    EXPECT_EQ(m_requests, std::vector<std::string>{c.request});
  }
}

TEST_F(ServerProxyTest, MissingServerLanguagesAreReportedOnce)
{
  makeProxy();
  const std::string layouts = "enfr";
  receive({message(kMsgDLanguageSynchronisation, &layouts)});
  EXPECT_EQ(m_ipc.values("missingKeyboardLayouts"), QList<QString>{"fr"});

  const std::string odd = "enf";
  receive({message(kMsgDLanguageSynchronisation, &odd)});
  EXPECT_EQ(m_ipc.values("missingKeyboardLayouts").size(), 1);
}

TEST_F(ServerProxyTest, UninstalledServerLanguageIsWarnedOncePerChangeAndEnter)
{
  makeProxy();
  handshake();
  const std::string french = "fr";
  const std::string english = "en";
  const QString warning = "current server layout is not installed on client";
  receive({message(kMsgDKeyDown, 0x61, 0, 1, &french), message(kMsgDKeyDown, 0x61, 0, 1, &french)});
  EXPECT_EQ(countLog(warning), 1);
  receive({message(kMsgCEnter, 0, 0, 1, 0), message(kMsgDKeyDown, 0x61, 0, 1, &french)});
  EXPECT_EQ(countLog(warning), 2);
  receive({message(kMsgDKeyDown, 0x61, 0, 1, &english), message(kMsgDKeyDown, 0x61, 0, 1, &french)});
  EXPECT_EQ(countLog(warning), 3);
}

TEST_F(ServerProxyTest, SilentServerIsDeclaredDeadAfterThreeKeepAlivePeriods)
{
  makeProxy();
  const std::vector<uint32_t> fast{optionCode("HART"), 100};
  receive({message(kMsgCResetOptions), message(kMsgDSetOptions, &fast)});
  ASSERT_TRUE(pumpUntil([&] { return !m_requests.empty(); }));
  EXPECT_EQ(m_requests, std::vector<std::string>{"close server is not responding"});
  EXPECT_TRUE(logContains("server is dead"));
}

TEST_F(ServerProxyTest, OlderProtocolsKeepTheirOwnMessages)
{
  makeProxy<ServerProxy>();
  handshake();
  const std::string app = "Passwords";
  receive({message(kMsgDKeyRepeat1_1, 0x61, 0, 2, 5), message(kMsgDSecureInputNotification, &app)});
  EXPECT_EQ(m_backEnd->takeCalls(), Calls{"keyRepeat id=0x0061 mask=0x0000 count=2 button=5 lang="});
  EXPECT_TRUE(logContains("invalid message from server: SECN"));
}
