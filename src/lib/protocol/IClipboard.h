#pragma once

// A clipboard: at most one value for each of three formats, owned by one
// computer at a time and stamped with a time given by whoever opens it.
//
// Reading (has, get) and writing (empty, add) are allowed only while the
// clipboard is open; empty must precede add (it grants ownership).
//
// The static operations marshall a clipboard into the bytes that travel in
// clipboard chunks, load such bytes back, and copy between two clipboards.
// Marshalled form (numbers unsigned 32-bit big-endian): the count N of formats
// present, then for each present format in format order its number, the size S
// of its data and the S bytes. An empty clipboard marshals to four zero bytes.

#include <cstdint>
#include <string>
#include <string_view>

class IClipboard
{
public:
  using Time = std::uint32_t;

  enum Format {
    kText = 0,   // UTF-8, lines ending in "\n"
    kHTML = 1,   // UTF-8
    kBitmap = 2, // a device-independent bitmap without file header
    kNumFormats = 3
  };

  virtual ~IClipboard() = default;

  // Removes all data and takes ownership; false when not open.
  virtual bool empty() = 0;
  // Stores data for one format (replacing earlier data); only while open and owned.
  virtual void add(Format format, const std::string &data) = 0;
  // Opens for access, recording the time; false when the clipboard cannot be opened.
  virtual bool open(Time time) const = 0;
  virtual void close() const = 0;
  // The time of the last empty (the ownership time).
  virtual Time getTime() const = 0;
  virtual bool has(Format format) const = 0;
  virtual std::string get(Format format) const = 0;

  // The marshalled form of source; empty when source cannot be opened.
  static std::string marshall(const IClipboard *source);
  // Empties target and loads a marshalled form into it with the given time.
  // A damaged form is loaded as far as it is well formed; unknown formats are
  // skipped.
  static void unmarshall(IClipboard *target, std::string_view data, Time time);
  // Copies every format of source into target, stamped with source's time (or
  // the given one); true when target was emptied.
  static bool copy(IClipboard *target, const IClipboard *source);
  static bool copy(IClipboard *target, const IClipboard *source, Time time);

  static std::uint32_t readUInt32(const char *bytes);
  static void writeUInt32(std::string *out, std::uint32_t value);
};
