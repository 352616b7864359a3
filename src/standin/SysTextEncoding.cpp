// Core Foundation's text encodings on the simulated Mac: UTF-8, UTF-16 (host order), ISO Latin 1
// and Mac OS Roman, the system encoding.

#include "platform/macos/sys/TextEncoding.h"

#include <QString>

#include <array>
#include <cstring>

namespace brimlock::macos::sys {

namespace {

// Mac OS Roman bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

bool isKnown(StringEncoding encoding)
{
  return encoding == kCFStringEncodingMacRoman || encoding == kCFStringEncodingISOLatin1 ||
         encoding == kCFStringEncodingUTF8 || encoding == kCFStringEncodingUTF16;
}

// The bytes of one character (one unit, or a surrogate pair at units) in a single-byte encoding
// or UTF-8; false when the encoding cannot represent it.
bool encodeCharacter(const std::u16string &string, std::size_t at, std::size_t units, StringEncoding encoding,
                     std::string &bytes)
{
  const char16_t unit = string[at];
  switch (encoding) {
  case kCFStringEncodingUTF8: {
    if (units == 1 && unit >= 0xD800 && unit <= 0xDFFF) {
      return false;
    }
    const QByteArray utf8 =
        QString(reinterpret_cast<const QChar *>(string.data() + at), static_cast<qsizetype>(units)).toUtf8();
    bytes.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return true;
  }
  case kCFStringEncodingUTF16:
    bytes.assign(reinterpret_cast<const char *>(string.data() + at), units * 2);
    return true;
  case kCFStringEncodingISOLatin1:
    if (unit > 0xFF) {
      return false;
    }
    bytes.assign(1, static_cast<char>(unit));
    return true;
  default:
    if (unit < 0x80) {
      bytes.assign(1, static_cast<char>(unit));
      return true;
    }
    for (std::size_t i = 0; i < kMacRomanHigh.size(); ++i) {
      if (kMacRomanHigh[i] == unit) {
        bytes.assign(1, static_cast<char>(0x80 + i));
        return true;
      }
    }
    return false;
  }
}

} // namespace

StringEncoding cfStringGetSystemEncoding()
{
  return kCFStringEncodingMacRoman;
}

StringEncoding cfStringConvertIANACharSetNameToEncoding(const std::string &name)
{
  const QString lower = QString::fromStdString(name).toLower();
  if (lower == "macintosh" || lower == "x-mac-roman") {
    return kCFStringEncodingMacRoman;
  }
  if (lower == "iso-8859-1" || lower == "latin1") {
    return kCFStringEncodingISOLatin1;
  }
  if (lower == "utf-8") {
    return kCFStringEncodingUTF8;
  }
  if (lower == "utf-16") {
    return kCFStringEncodingUTF16;
  }
  return kCFStringEncodingInvalidId;
}

std::optional<std::u16string> cfStringCreateWithBytes(const std::uint8_t *bytes, std::size_t length,
                                                      StringEncoding encoding)
{
  if (!isKnown(encoding) || (bytes == nullptr && length != 0)) {
    return std::nullopt;
  }
  std::u16string text;
  switch (encoding) {
  case kCFStringEncodingUTF8: {
    const QByteArray utf8(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(length));
    const QString decoded = QString::fromUtf8(utf8);
    if (decoded.toUtf8() != utf8) {
      return std::nullopt;
    }
    return decoded.toStdU16String();
  }
  case kCFStringEncodingUTF16:
    if (length % 2 != 0) {
      return std::nullopt;
    }
    text.resize(length / 2);
    std::copy(bytes, bytes + length, reinterpret_cast<std::uint8_t *>(text.data()));
    return text;
  case kCFStringEncodingISOLatin1:
    return std::u16string(bytes, bytes + length);
  default:
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(bytes[i] < 0x80 ? static_cast<char16_t>(bytes[i]) : kMacRomanHigh[bytes[i] - 0x80]);
    }
    return text;
  }
}

std::optional<std::u16string> cfStringCreateWithCString(const char *cString, StringEncoding encoding)
{
  if (cString == nullptr) {
    return std::nullopt;
  }
  return cfStringCreateWithBytes(reinterpret_cast<const std::uint8_t *>(cString), std::strlen(cString),
                                 encoding);
}

std::size_t cfStringGetBytes(const std::u16string &string, StringEncoding encoding, std::uint8_t lossByte,
                             std::uint8_t *buffer, std::size_t maxBufferLength, std::size_t &usedBufferLength)
{
  usedBufferLength = 0;
  if (!isKnown(encoding)) {
    return 0;
  }
  std::size_t at = 0;
  std::string bytes;
  while (at < string.size()) {
    const char16_t unit = string[at];
    const std::size_t units = (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < string.size() &&
                               string[at + 1] >= 0xDC00 && string[at + 1] <= 0xDFFF)
                                  ? 2
                                  : 1;
    if (!encodeCharacter(string, at, units, encoding, bytes)) {
      if (lossByte == 0) {
        break;
      }
      bytes.assign(1, static_cast<char>(lossByte));
    }
    if (buffer != nullptr) {
      if (usedBufferLength + bytes.size() > maxBufferLength) {
        break;
      }
      std::copy(bytes.begin(), bytes.end(), buffer + usedBufferLength);
    }
    usedBufferLength += bytes.size();
    at += units;
  }
  return at;
}

void cfStringNormalize(std::u16string &string, int form)
{
  const QString::NormalizationForm forms[] = {QString::NormalizationForm_D, QString::NormalizationForm_KD,
                                              QString::NormalizationForm_C, QString::NormalizationForm_KC};
  if (form < 0 || form > 3) {
    return;
  }
  string = QString::fromStdU16String(string).normalized(forms[form]).toStdU16String();
}

} // namespace brimlock::macos::sys
