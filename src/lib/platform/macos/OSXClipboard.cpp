#include "platform/macos/OSXClipboard.h"

#include "platform/macos/OSXClipboardBMPConverter.h"
#include "platform/macos/OSXClipboardHTMLConverter.h"
#include "platform/macos/OSXClipboardTextConverter.h"
#include "platform/macos/OSXClipboardUTF16Converter.h"
#include "platform/macos/OSXClipboardUTF8Converter.h"
#include "runtime/Log.h"
#include "runtime/ThreadException.h"

namespace sys = brimlock::macos::sys;
using brimlock::log;

namespace {

// All flavours are written onto this one item.
constexpr sys::PasteboardItemID kItem = 0;

} // namespace

OSXClipboard::OSXClipboard()
{
  m_converters.push_back(std::make_unique<OSXClipboardHTMLConverter>());
  m_converters.push_back(std::make_unique<OSXClipboardBMPConverter>());
  m_converters.push_back(std::make_unique<OSXClipboardUTF8Converter>());
  m_converters.push_back(std::make_unique<OSXClipboardUTF16Converter>());
  m_converters.push_back(std::make_unique<OSXClipboardTextConverter>());

  const sys::OSStatus createErr = sys::pasteboardCreate(sys::kPasteboardClipboard, m_pboard);
  if (createErr != sys::kNoErr) {
    log("%z2failed to create clipboard reference: error %i", createErr);
    log("%z1unable to connect to pasteboard, clipboard sharing disabled");
    m_pboard = nullptr;
    return;
  }
  const std::uint32_t syncFlags = sys::pasteboardSynchronize(m_pboard);
  if (syncFlags != 0) {
    log("%z2failed to syncronize clipboard: error %i", syncFlags);
  }
}

OSXClipboard::~OSXClipboard() = default;

bool OSXClipboard::empty()
{
  log("%z4emptying clipboard");
  if (!m_pboard) {
    return false;
  }
  const sys::OSStatus err = sys::pasteboardClear(m_pboard);
  if (err != sys::kNoErr) {
    log("%z2failed to clear clipboard: error %i", err);
    return false;
  }
  return true;
}

bool OSXClipboard::synchronize()
{
  if (!m_pboard) {
    return false;
  }
  const std::uint32_t flags = sys::pasteboardSynchronize(m_pboard);
  log("%z5flags: %x", flags);
  return (flags & sys::kPasteboardModified) != 0;
}

void OSXClipboard::add(Format format, const std::string &data)
{
  if (!m_pboard) {
    return;
  }
  log("%z4add %d bytes to clipboard format: %d", static_cast<int>(data.size()), format);
  switch (format) {
  case kText:
    log("%z4format of data to be added to clipboard was kText");
    break;
  case kHTML:
    log("%z4format of data to be added to clipboard was kHTML");
    break;
  case kBitmap:
    log("%z4format of data to be added to clipboard was kBitmap");
    break;
  default:
    break;
  }
  for (const auto &converter : m_converters) {
    if (converter->getFormat() != format) {
      continue;
    }
    const std::string osxData = converter->fromIClipboard(data);
    sys::pasteboardPutItemFlavor(m_pboard, kItem, converter->getOSXFormat(), osxData,
                                 sys::kPasteboardFlavorNoFlags);
    log("%z4added %d bytes to clipboard format: %d", static_cast<int>(data.size()), format);
  }
}

bool OSXClipboard::open(Time time) const
{
  if (!m_pboard) {
    return false;
  }
  log("%z4opening clipboard");
  m_time = time;
  return true;
}

void OSXClipboard::close() const
{
  log("%z4closing clipboard");
}

IClipboard::Time OSXClipboard::getTime() const
{
  return m_time;
}

bool OSXClipboard::firstItem(sys::PasteboardItemID &item) const
{
  return sys::pasteboardGetItemIdentifier(m_pboard, 1, item) == sys::kNoErr;
}

bool OSXClipboard::has(Format format) const
{
  if (!m_pboard) {
    return false;
  }
  sys::PasteboardItemID item = 0;
  if (!firstItem(item)) {
    return false;
  }
  for (const auto &converter : m_converters) {
    std::uint32_t flags = 0;
    if (converter->getFormat() == format &&
        sys::pasteboardGetItemFlavorFlags(m_pboard, item, converter->getOSXFormat(), flags) == sys::kNoErr) {
      return true;
    }
  }
  return false;
}

std::string OSXClipboard::get(Format format) const
{
  if (!m_pboard) {
    return {};
  }
  sys::PasteboardItemID item = 0;
  if (firstItem(item)) {
    for (const auto &converter : m_converters) {
      std::uint32_t flags = 0;
      if (converter->getFormat() != format ||
          sys::pasteboardGetItemFlavorFlags(m_pboard, item, converter->getOSXFormat(), flags) !=
              sys::kNoErr) {
        continue;
      }
      try {
        std::string data;
        const sys::OSStatus err =
            sys::pasteboardCopyItemFlavorData(m_pboard, item, converter->getOSXFormat(), data);
        if (err != sys::kNoErr) {
          log("%z4exception thrown in OSXClipboard::get MacError (%d)", err);
          return converter->toIClipboard({});
        }
        return converter->toIClipboard(data);
      } catch (const ThreadException &) {
        log("%z4unknown exception in OSXClipboard::get");
        throw;
      } catch (...) {
        log("%z4unknown exception in OSXClipboard::get");
        return {};
      }
    }
  }
  log("%z4unable to find converter for data");
  return {};
}
