#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"

#include "MessagePipe.h"
#include "WireBytes.h"
#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

using wire::hex;
using wire::toHex;

namespace {

// Field values of a test message, typed by their width on the wire.
struct U8
{
  std::uint8_t value;
};
struct U16
{
  std::uint16_t value;
};
struct U32
{
  std::uint32_t value;
};
struct Str
{
  std::string value;
};
struct Vec
{
  std::vector<std::uint32_t> value;
};

template <class F> struct Storage;
template <> struct Storage<U8>
{
  using Type = std::uint8_t;
};
template <> struct Storage<U16>
{
  using Type = std::uint16_t;
};
template <> struct Storage<U32>
{
  using Type = std::uint32_t;
};
template <> struct Storage<Str>
{
  using Type = std::string;
};
template <> struct Storage<Vec>
{
  using Type = std::vector<std::uint32_t>;
};

int writeArg(const U8 &f)
{
  return f.value;
}
int writeArg(const U16 &f)
{
  return f.value;
}
int writeArg(const U32 &f)
{
  return static_cast<int>(f.value);
}
const std::string *writeArg(const Str &f)
{
  return &f.value;
}
const std::vector<std::uint32_t> *writeArg(const Vec &f)
{
  return &f.value;
}

struct CatalogueCase
{
  const char *name;
  const char *format;
  std::string golden;
  std::function<void(brimlock::IStream *)> write;
  // Reads the message back (its code already taken) and compares every field.
  std::function<bool(brimlock::IStream *)> readBack;
};

template <class... Fields>
CatalogueCase message(const char *name, const char *format, std::string golden, Fields... fields)
{
  const std::tuple<Fields...> values(fields...);
  CatalogueCase c{name, format, std::move(golden), nullptr, nullptr};
  c.write = [format, values](brimlock::IStream *stream) {
    std::apply([&](const auto &...f) { ProtocolUtil::writef(stream, format, writeArg(f)...); }, values);
  };
  c.readBack = [format, values](brimlock::IStream *stream) {
    const bool hasCode = format[0] != '%';
    std::tuple<typename Storage<Fields>::Type...> read;
    const bool ok = std::apply(
        [&](auto &...r) { return ProtocolUtil::readf(stream, hasCode ? format + 4 : format, &r...); }, read);
    bool same = true;
    std::apply(
        [&](const auto &...expected) {
          std::apply([&](const auto &...got) { ((same = same && got == expected.value), ...); }, read);
        },
        values);
    return ok && same;
  };
  return c;
}

std::vector<CatalogueCase> catalogueCases()
{
  return {
      message("kMsgHello", kMsgHello, "Halvern" + hex("0001 0008"), Str{"Halvern"}, U16{1}, U16{8}),
      message("kMsgHelloArgs", kMsgHelloArgs, hex("0001 0008"), U16{1}, U16{8}),
      message("kMsgHelloBack", kMsgHelloBack, "Quillet" + hex("0001 0007 00000004") + "desk", Str{"Quillet"},
              U16{1}, U16{7}, Str{"desk"}),
      message("kMsgHelloBackArgs", kMsgHelloBackArgs, hex("ffff 7fff 00000000"), U16{0xFFFF}, U16{0x7FFF},
              Str{""}),
      message("kMsgCNoop", kMsgCNoop, "CNOP"),
      message("kMsgCClose", kMsgCClose, "CBYE"),
      message("kMsgCEnter", kMsgCEnter, "CINN" + hex("f880 7fff ffffffff 1003"), U16{0xF880}, U16{0x7FFF},
              U32{0xFFFFFFFF}, U16{0x1003}),
      message("kMsgCLeave", kMsgCLeave, "COUT"),
      message("kMsgCClipboard", kMsgCClipboard, "CCLP" + hex("01 80000000"), U8{1}, U32{0x80000000}),
      message("kMsgCScreenSaver", kMsgCScreenSaver, "CSEC" + hex("01"), U8{1}),
      message("kMsgCResetOptions", kMsgCResetOptions, "CROP"),
      message("kMsgCInfoAck", kMsgCInfoAck, "CIAK"),
      message("kMsgCKeepAlive", kMsgCKeepAlive, "CALV"),
      message("kMsgDKeyDown", kMsgDKeyDown, "DKDL" + hex("efe1 4003 01ff 00000002") + "de", U16{0xEFE1},
              U16{0x4003}, U16{0x01FF}, Str{"de"}),
      message("kMsgDKeyDown1_1", kMsgDKeyDown1_1, "DKDN" + hex("0061 0001 0026"), U16{0x61}, U16{1}, U16{38}),
      message("kMsgDKeyDown1_0", kMsgDKeyDown1_0, "DKDN" + hex("ffff ffff"), U16{0xFFFF}, U16{0xFFFF}),
      message("kMsgDKeyRepeat", kMsgDKeyRepeat, "DKRP" + hex("0041 0000 0003 0000 00000000"), U16{0x41},
              U16{0}, U16{3}, U16{0}, Str{""}),
      message("kMsgDKeyRepeat1_1", kMsgDKeyRepeat1_1, "DKRP" + hex("0041 0002 ffff 0010"), U16{0x41}, U16{2},
              U16{0xFFFF}, U16{0x10}),
      message("kMsgDKeyRepeat1_0", kMsgDKeyRepeat1_0, "DKRP" + hex("0041 0002 0001"), U16{0x41}, U16{2},
              U16{1}),
      message("kMsgDKeyUp", kMsgDKeyUp, "DKUP" + hex("effe 0000 0001"), U16{0xEFFE}, U16{0}, U16{1}),
      message("kMsgDKeyUp1_0", kMsgDKeyUp1_0, "DKUP" + hex("0020 0004"), U16{0x20}, U16{4}),
      message("kMsgDMouseDown", kMsgDMouseDown, "DMDN" + hex("01"), U8{1}),
      message("kMsgDMouseUp", kMsgDMouseUp, "DMUP" + hex("ff"), U8{0xFF}),
      message("kMsgDMouseMove", kMsgDMouseMove, "DMMV" + hex("8000 7fff"), U16{0x8000}, U16{0x7FFF}),
      message("kMsgDMouseRelMove", kMsgDMouseRelMove, "DMRM" + hex("fffd 000a"), U16{0xFFFD}, U16{10}),
      message("kMsgDMouseWheel", kMsgDMouseWheel, "DMWM" + hex("ff88 0078"), U16{0xFF88}, U16{0x78}),
      message("kMsgDMouseWheel1_0", kMsgDMouseWheel1_0, "DMWM" + hex("ff88"), U16{0xFF88}),
      message("kMsgDClipboard", kMsgDClipboard, "DCLP" + hex("00 00000005 01 00000002") + "12", U8{0}, U32{5},
              U8{1}, Str{"12"}),
      message("kMsgDInfo", kMsgDInfo, "DINF" + hex("f880 0000 0780 0438 0000 fff6 01f4"), U16{0xF880}, U16{0},
              U16{1920}, U16{1080}, U16{0}, U16{0xFFF6}, U16{500}),
      message("kMsgDSetOptions", kMsgDSetOptions, "DSOP" + hex("00000002 48415254 00000bb8"),
              Vec{{0x48415254, 3000}}),
      message("kMsgDFileTransfer", kMsgDFileTransfer, "DFTR" + hex("02 00000001") + "f", U8{2}, Str{"f"}),
      message("kMsgDDragInfo", kMsgDDragInfo, "DDRG" + hex("0001 00000001") + "d", U16{1}, Str{"d"}),
      message("kMsgDSecureInputNotification", kMsgDSecureInputNotification, "SECN" + hex("00000004") + "Mail",
              Str{"Mail"}),
      message("kMsgDLanguageSynchronisation", kMsgDLanguageSynchronisation,
              "LSYN" + hex("00000006") + "enfrde", Str{"enfrde"}),
      message("kMsgQInfo", kMsgQInfo, "QINF"),
      message("kMsgEIncompatible", kMsgEIncompatible, "EICV" + hex("0001 0008"), U16{1}, U16{8}),
      message("kMsgEBusy", kMsgEBusy, "EBSY"),
      message("kMsgEUnknown", kMsgEUnknown, "EUNK"),
      message("kMsgEBad", kMsgEBad, "EBAD"),
  };
}

TEST(MessageCatalogue, EveryMessageHasAGoldenCase)
{
  const auto cases = catalogueCases();
  ASSERT_EQ(cases.size(), kMessageCatalogueSize);
  for (std::uint32_t i = 0; i < kMessageCatalogueSize; ++i) {
    EXPECT_STREQ(cases[i].name, kMessageCatalogue[i].m_name);
    EXPECT_STREQ(cases[i].format, kMessageCatalogue[i].m_format);
  }
}

TEST(MessageCatalogue, EveryMessageIsWrittenToGoldenBytesAndReadBack)
{
  for (const auto &c : catalogueCases()) {
    SCOPED_TRACE(c.name);
    MessagePipe pipe;
    c.write(&pipe.m_out);
    ASSERT_GE(pipe.wireBytes().size(), 4u);
    EXPECT_EQ(toHex(pipe.wireBytes().substr(4)), toHex(c.golden));
    EXPECT_EQ(pipe.wireBytes().substr(0, 4), wire::be32(static_cast<std::uint32_t>(c.golden.size())));

    pipe.transfer();
    ASSERT_TRUE(pipe.m_in.isReady());
    if (c.format[0] != '%') {
      char code[4];
      ASSERT_EQ(pipe.m_in.read(code, 4), 4u);
      EXPECT_EQ(std::memcmp(code, c.format, 4), 0);
    }
    EXPECT_TRUE(c.readBack(&pipe.m_in));
    EXPECT_FALSE(pipe.m_in.isReady());
  }
}

TEST(MessageCatalogue, VersionsOfTheCatalogue)
{
  EXPECT_EQ(kProtocolMajorVersion, 1);
  EXPECT_EQ(kProtocolMinorVersion, 8);
  for (std::uint32_t i = 0; i < kMessageCatalogueSize; ++i) {
    EXPECT_LE(kMessageCatalogue[i].m_since, kProtocolMinorVersion) << kMessageCatalogue[i].m_name;
  }
}

TEST(MessageCatalogue, SignedValuesReadBackThroughTheirWidth)
{
  MessagePipe pipe;
  ProtocolUtil::writef(&pipe.m_out, kMsgDInfo, -1920, 0, 1920, 1080, 0, -10, 500);
  EXPECT_EQ(toHex(pipe.wireBytes().substr(4)), toHex("DINF" + hex("f880 0000 0780 0438 0000 fff6 01f4")));
  pipe.transfer();
  char code[4];
  ASSERT_EQ(pipe.m_in.read(code, 4), 4u);
  std::uint16_t x, y, w, h, zero, cx, cy;
  ASSERT_TRUE(ProtocolUtil::readf(&pipe.m_in, kMsgDInfo + 4, &x, &y, &w, &h, &zero, &cx, &cy));
  EXPECT_EQ(static_cast<std::int16_t>(x), -1920);
  EXPECT_EQ(static_cast<std::int16_t>(cx), -10);
  EXPECT_EQ(w, 1920);
}

} // namespace
