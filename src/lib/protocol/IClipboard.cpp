#include "protocol/IClipboard.h"

#include "runtime/Log.h"

namespace {

const IClipboard::Format kFormats[] = {IClipboard::kText, IClipboard::kHTML, IClipboard::kBitmap};

} // namespace

std::string IClipboard::marshall(const IClipboard *source)
{
  if (!source->open(0)) {
    return std::string();
  }
  std::string formats[kNumFormats];
  std::size_t total = 4;
  std::uint32_t count = 0;
  for (Format format : kFormats) {
    if (source->has(format)) {
      formats[format] = source->get(format);
      total += 8 + formats[format].size();
      ++count;
    }
  }

  std::string data;
  data.reserve(total);
  writeUInt32(&data, count);
  for (Format format : kFormats) {
    if (source->has(format)) {
      writeUInt32(&data, static_cast<std::uint32_t>(format));
      writeUInt32(&data, static_cast<std::uint32_t>(formats[format].size()));
      data += formats[format];
    }
  }
  source->close();
  return data;
}

void IClipboard::unmarshall(IClipboard *target, std::string_view data, Time time)
{
  if (!target->open(time)) {
    return;
  }
  target->empty();

  if (data.size() < 4) {
    brimlock::log("%z1clipboard unmarshall: truncated header");
    target->close();
    return;
  }
  const std::uint32_t count = readUInt32(data.data());
  std::size_t offset = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t remaining = data.size() - offset;
    if (remaining < 8) {
      brimlock::log("%z1clipboard unmarshall: truncated format header at %u/%u", i, count);
      break;
    }
    const std::uint32_t format = readUInt32(data.data() + offset);
    const std::uint32_t size = readUInt32(data.data() + offset + 4);
    if (size > remaining - 8) {
      brimlock::log("%z1clipboard unmarshall: payload size %u exceeds remaining %zd", size,
                    static_cast<std::ptrdiff_t>(remaining - 8));
      break;
    }
    if (format < kNumFormats) {
      target->add(static_cast<Format>(format), std::string(data.substr(offset + 8, size)));
    }
    offset += 8 + size;
  }
  target->close();
}

bool IClipboard::copy(IClipboard *target, const IClipboard *source)
{
  return copy(target, source, source->getTime());
}

bool IClipboard::copy(IClipboard *target, const IClipboard *source, Time time)
{
  if (!source->open(time)) {
    return false;
  }
  bool emptied = false;
  if (target->open(time)) {
    emptied = target->empty();
    if (emptied) {
      for (Format format : kFormats) {
        if (source->has(format)) {
          target->add(format, source->get(format));
        }
      }
    }
    target->close();
  }
  source->close();
  return emptied;
}

std::uint32_t IClipboard::readUInt32(const char *bytes)
{
  const auto *b = reinterpret_cast<const unsigned char *>(bytes);
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
         std::uint32_t(b[3]);
}

void IClipboard::writeUInt32(std::string *out, std::uint32_t value)
{
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>(value >> 16));
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}
