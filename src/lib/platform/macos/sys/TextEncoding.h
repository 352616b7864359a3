#pragma once

// Core Foundation strings: conversion between text encodings and normalisation. A string is
// held as its UTF-16 units.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace brimlock::macos::sys {

using StringEncoding = std::uint32_t;
inline constexpr StringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr StringEncoding kCFStringEncodingUTF16 = 0x0100;
inline constexpr StringEncoding kCFStringEncodingISOLatin1 = 0x0201;
inline constexpr StringEncoding kCFStringEncodingUTF8 = 0x08000100;
inline constexpr StringEncoding kCFStringEncodingInvalidId = 0xFFFFFFFF;

inline constexpr int kCFStringNormalizationFormC = 2;

// CFStringGetSystemEncoding.
StringEncoding cfStringGetSystemEncoding();
// CFStringConvertIANACharSetNameToEncoding.
StringEncoding cfStringConvertIANACharSetNameToEncoding(const std::string &name);
// CFStringCreateWithCString: the bytes before the first NUL; empty when they are not text in the
// encoding.
std::optional<std::u16string> cfStringCreateWithCString(const char *cString, StringEncoding encoding);
// CFStringCreateWithBytes (no external representation).
std::optional<std::u16string> cfStringCreateWithBytes(const std::uint8_t *bytes, std::size_t length,
                                                      StringEncoding encoding);
// CFStringGetBytes over the whole string, without a byte-order mark. With lossByte 0 it stops
// at the first character the encoding cannot represent. A null buffer only measures. Returns
// the number of UTF-16 units converted and the bytes produced in usedBufferLength.
std::size_t cfStringGetBytes(const std::u16string &string, StringEncoding encoding, std::uint8_t lossByte,
                             std::uint8_t *buffer, std::size_t maxBufferLength,
                             std::size_t &usedBufferLength);
// CFStringNormalize.
void cfStringNormalize(std::u16string &string, int form);

} // namespace brimlock::macos::sys
