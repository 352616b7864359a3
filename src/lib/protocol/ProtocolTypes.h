#pragma once

// The message catalogue of the sharing protocol: one format of the message
// format language (see ProtocolUtil) for every message, named by constant.
//
// A message body is a code of four ASCII letters followed by its fields; the
// two hello messages have no code. The sender writes a whole format; the
// receiver, which has already read the four letters of the code, reads the
// fields with the rest of the same format (format + 4). A constant with a
// version suffix holds the older format of a message whose format changed.
//
// A connection runs at the version the client names in its hello reply; no
// message, and no format of a message, newer than that version is sent.
//
// Field types on the wire (big-endian): coordinates and deltas 16-bit signed;
// key id, modifier mask and physical key 16 bits; mouse button and clipboard
// number 8 bits; sequence numbers 32 bits; strings a 4-byte count and bytes.

#include <cstdint>

static const std::int16_t kProtocolMajorVersion = 1;
static const std::int16_t kProtocolMinorVersion = 8;

// The dialect words that open a hello; seven bytes, no terminator on the wire.
static const char kDialectHalvern[] = "Halvern";
static const char kDialectQuillet[] = "Quillet";
static const std::uint32_t kDialectWordLength = 7;

// The largest hello reply a server accepts, in bytes.
static const std::uint32_t kMaxHelloLength = 1024;

// Minors that added something: 1.1 physical keys, 1.2 relative moves, 1.3
// two-axis wheel and keep-alive, 1.5 file transfer and drag codes, 1.6
// clipboard chunks, 1.7 secure-input notice, 1.8 keyboard languages.
static const std::int16_t kMinorPhysicalKeys = 1;
static const std::int16_t kMinorRelativeMoves = 2;
static const std::int16_t kMinorTwoAxisWheel = 3;
static const std::int16_t kMinorKeepAlive = 3;
static const std::int16_t kMinorFileTransfer = 5;
static const std::int16_t kMinorClipboardChunks = 6;
static const std::int16_t kMinorSecureInput = 7;
static const std::int16_t kMinorLanguages = 8;

// server: dialect word, major, minor
extern const char *const kMsgHello;
extern const char *const kMsgHelloArgs;
// client: dialect word, major, minor, computer name
extern const char *const kMsgHelloBack;
extern const char *const kMsgHelloBackArgs;

extern const char *const kMsgCNoop;
extern const char *const kMsgCClose;
extern const char *const kMsgCEnter;
extern const char *const kMsgCLeave;
extern const char *const kMsgCClipboard;
extern const char *const kMsgCScreenSaver;
extern const char *const kMsgCResetOptions;
extern const char *const kMsgCInfoAck;
extern const char *const kMsgCKeepAlive;

extern const char *const kMsgDKeyDown;
extern const char *const kMsgDKeyDown1_1;
extern const char *const kMsgDKeyDown1_0;
extern const char *const kMsgDKeyRepeat;
extern const char *const kMsgDKeyRepeat1_1;
extern const char *const kMsgDKeyRepeat1_0;
extern const char *const kMsgDKeyUp;
extern const char *const kMsgDKeyUp1_0;
extern const char *const kMsgDMouseDown;
extern const char *const kMsgDMouseUp;
extern const char *const kMsgDMouseMove;
extern const char *const kMsgDMouseRelMove;
extern const char *const kMsgDMouseWheel;
extern const char *const kMsgDMouseWheel1_0;
extern const char *const kMsgDClipboard;
extern const char *const kMsgDInfo;
extern const char *const kMsgDSetOptions;
extern const char *const kMsgDFileTransfer;
extern const char *const kMsgDDragInfo;
extern const char *const kMsgDSecureInputNotification;
extern const char *const kMsgDLanguageSynchronisation;

extern const char *const kMsgQInfo;

extern const char *const kMsgEIncompatible;
extern const char *const kMsgEBusy;
extern const char *const kMsgEUnknown;
extern const char *const kMsgEBad;

// The catalogue as a table, in the order above.
struct MessageFormat
{
  const char *m_name;   // the constant's name, as "kMsgCEnter"
  const char *m_format; // its format
  std::int16_t m_since; // the minor version that introduced it
};
extern const MessageFormat kMessageCatalogue[];
extern const std::uint32_t kMessageCatalogueSize;
