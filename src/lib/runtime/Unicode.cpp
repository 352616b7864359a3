#include "runtime/Unicode.h"

#include <cstring>

namespace {

// The smallest code point each UTF-8 sequence length may encode; anything
// below it is an overlong form.
const uint32_t kMinimumForLength[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

void setError(bool *errors)
{
  if (errors != nullptr) {
    *errors = true;
  }
}

void clearError(bool *errors)
{
  if (errors != nullptr) {
    *errors = false;
  }
}

void appendUnit(std::string &out, uint16_t unit)
{
  char bytes[2];
  std::memcpy(bytes, &unit, 2);
  out.append(bytes, 2);
}

uint16_t readUnit(const uint8_t *data, bool swap)
{
  uint16_t unit;
  std::memcpy(&unit, data, 2);
  return swap ? static_cast<uint16_t>((unit << 8) | (unit >> 8)) : unit;
}

bool isSurrogate(uint32_t c)
{
  return c >= 0xD800 && c <= 0xDFFF;
}

// Skips a byte-order mark; tells whether the units that follow are swapped.
bool skipByteOrderMark(const uint8_t *&data, size_t &count)
{
  if (count == 0) {
    return false;
  }
  const uint16_t first = readUnit(data, false);
  if (first == 0xFEFF || first == 0xFFFE) {
    data += 2;
    --count;
    return first == 0xFFFE;
  }
  return false;
}

} // namespace

bool Unicode::isUTF8(const std::string &text)
{
  auto data = reinterpret_cast<const uint8_t *>(text.data());
  size_t remaining = text.size();
  while (remaining > 0) {
    if (fromUTF8(data, remaining) == s_invalid) {
      return false;
    }
  }
  return true;
}

std::string Unicode::UTF8ToUCS2(const std::string &text, bool *errors)
{
  return UTF8To16Bit(text, 0xFFFF, errors);
}

std::string Unicode::UTF8ToUTF16(const std::string &text, bool *errors)
{
  return UTF8To16Bit(text, 0x10FFFF, errors);
}

std::string Unicode::UTF8To16Bit(const std::string &text, uint32_t largest, bool *errors)
{
  clearError(errors);
  std::string out;
  out.reserve(text.size() * 2);
  auto data = reinterpret_cast<const uint8_t *>(text.data());
  size_t remaining = text.size();
  while (remaining > 0) {
    uint32_t c = fromUTF8(data, remaining);
    if (c == s_invalid) {
      c = s_replacement;
    } else if (c > largest) {
      setError(errors);
      c = s_replacement;
    }
    if (c < 0x10000) {
      appendUnit(out, static_cast<uint16_t>(c));
    } else {
      appendUnit(out, static_cast<uint16_t>(0xD7C0 + (c >> 10)));
      appendUnit(out, static_cast<uint16_t>(0xDC00 | (c & 0x3FF)));
    }
  }
  return out;
}

std::string Unicode::UCS2ToUTF8(const std::string &text, bool *errors)
{
  return doUCS2ToUTF8(reinterpret_cast<const uint8_t *>(text.data()), text.size() / 2, errors);
}

std::string Unicode::UTF16ToUTF8(const std::string &text, bool *errors)
{
  return doUTF16ToUTF8(reinterpret_cast<const uint8_t *>(text.data()), text.size() / 2, errors);
}

std::string Unicode::doUCS2ToUTF8(const uint8_t *data, size_t count, bool *errors)
{
  clearError(errors);
  std::string out;
  out.reserve(count);
  const bool swap = skipByteOrderMark(data, count);
  for (; count > 0; --count, data += 2) {
    toUTF8(out, readUnit(data, swap), errors);
  }
  return out;
}

std::string Unicode::doUTF16ToUTF8(const uint8_t *data, size_t count, bool *errors)
{
  clearError(errors);
  std::string out;
  out.reserve(count);
  const bool swap = skipByteOrderMark(data, count);
  while (count > 0) {
    const uint32_t unit = readUnit(data, swap);
    data += 2;
    --count;
    if (!isSurrogate(unit)) {
      toUTF8(out, unit, errors);
    } else if (unit < 0xDC00) {
      if (count == 0) {
        setError(errors);
        toUTF8(out, s_replacement, errors);
        break;
      }
      const uint32_t low = readUnit(data, swap);
      data += 2;
      --count;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        toUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), errors);
      } else {
        setError(errors);
        toUTF8(out, s_replacement, errors);
      }
    } else {
      setError(errors);
      toUTF8(out, s_replacement, errors);
    }
  }
  return out;
}

uint32_t Unicode::fromUTF8(const uint8_t *&data, size_t &remaining)
{
  const uint8_t lead = *data;
  size_t size;
  uint32_t c;
  if (lead < 0x80) {
    ++data;
    --remaining;
    return lead;
  } else if (lead < 0xC0 || lead >= 0xFE) {
    ++data;
    --remaining;
    return s_invalid;
  } else if (lead < 0xE0) {
    size = 2;
    c = lead & 0x1F;
  } else if (lead < 0xF0) {
    size = 3;
    c = lead & 0x0F;
  } else if (lead < 0xF8) {
    size = 4;
    c = lead & 0x07;
  } else if (lead < 0xFC) {
    size = 5;
    c = lead & 0x03;
  } else {
    size = 6;
    c = lead & 0x01;
  }

  if (remaining < size) {
    data += remaining;
    remaining = 0;
    return s_invalid;
  }
  for (size_t i = 1; i < size; ++i) {
    if ((data[i] & 0xC0) != 0x80) {
      data += i;
      remaining -= i;
      return s_invalid;
    }
    c = (c << 6) | (data[i] & 0x3F);
  }
  data += size;
  remaining -= size;

  if (c < kMinimumForLength[size] || isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
    return s_invalid;
  }
  return c;
}

void Unicode::toUTF8(std::string &out, uint32_t c, bool *errors)
{
  if (isSurrogate(c) || (c & 0x80000000u) != 0) {
    setError(errors);
    c = s_replacement;
  }
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  size_t size;
  uint8_t prefix;
  if (c < 0x800) {
    size = 2;
    prefix = 0xC0;
  } else if (c <= 0xFFFF) {
    size = 3;
    prefix = 0xE0;
  } else if (c <= 0x1FFFFF) {
    size = 4;
    prefix = 0xF0;
  } else if (c <= 0x3FFFFFF) {
    size = 5;
    prefix = 0xF8;
  } else {
    size = 6;
    prefix = 0xFC;
  }
  char bytes[6];
  for (size_t i = size - 1; i > 0; --i) {
    bytes[i] = static_cast<char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  bytes[0] = static_cast<char>(prefix | c);
  out.append(bytes, size);
}
