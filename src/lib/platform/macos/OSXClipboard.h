#pragma once

#include "platform/macos/IOSXClipboardConverter.h"
#include "platform/macos/sys/Pasteboard.h"
#include "protocol/IClipboard.h"

#include <memory>
#include <vector>

// The system clipboard of macOS (the general pasteboard) as an IClipboard. Each format reaches
// the pasteboard through converters, tried in a fixed order: HTML, bitmap, then text as UTF-8,
// UTF-16 and plain text in the system encoding. All flavours written go onto one item.
//
// Reads see the pasteboard as of the last synchronize (or construction). When the pasteboard
// cannot be opened the clipboard reads as empty and refuses writes. Used on the core thread.
class OSXClipboard : public IClipboard
{
public:
  OSXClipboard();
  OSXClipboard(const OSXClipboard &) = delete;
  OSXClipboard &operator=(const OSXClipboard &) = delete;
  ~OSXClipboard() override;

  bool empty() override;
  void add(Format format, const std::string &data) override;
  bool open(Time time) const override;
  void close() const override;
  Time getTime() const override;
  bool has(Format format) const override;
  std::string get(Format format) const override;

  // Brings this process's view up to date; true when another process changed the pasteboard
  // since the previous synchronisation.
  bool synchronize();

private:
  bool firstItem(brimlock::macos::sys::PasteboardItemID &item) const;

  mutable Time m_time = 0;
  std::vector<std::unique_ptr<IOSXClipboardConverter>> m_converters;
  brimlock::macos::sys::PasteboardRef m_pboard;
};
