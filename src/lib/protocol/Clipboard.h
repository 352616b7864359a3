#pragma once

// A clipboard held in memory: what the protocol code receives from a peer and
// the copies it keeps.
//
// Opens are counted: every open needs its own close, so marshalling or
// copying a clipboard that its caller holds open leaves it open. A nested
// open keeps the time of the first. Misuse (access while closed, add without
// ownership) is logged and otherwise ignored; nothing throws.
//
// Each operation is atomic under the clipboard's mutex, but a sequence from
// open to close is atomic only when one thread uses the clipboard (the
// protocol code uses it on the core thread).

#include "protocol/IClipboard.h"
#include "runtime/Mutex.h"

class Clipboard : public IClipboard
{
public:
  // A new clipboard is closed, empty and owned, with time 0.
  Clipboard();

  bool empty() override;
  void add(Format format, const std::string &data) override;
  bool open(Time time) const override;
  void close() const override;
  Time getTime() const override;
  bool has(Format format) const override;
  std::string get(Format format) const override;

  std::string marshall() const;
  void unmarshall(std::string_view data, Time time);

private:
  bool isOpen() const { return m_openCount > 0; }

  mutable int m_openCount = 0;
  Mutex m_mutex;
  mutable Time m_time = 0;
  bool m_owner = false;
  Time m_timeOwned = 0;
  bool m_added[kNumFormats] = {false, false, false};
  std::string m_data[kNumFormats];
};
