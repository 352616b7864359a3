#pragma once

// The Pasteboard Manager.
//
// A pasteboard reference is this process's view of a global pasteboard: what it reads is the
// state at its last synchronisation (or creation), what it writes goes to the global
// pasteboard at once. Writing needs ownership, which clearing the pasteboard grants.

#include "platform/macos/sys/CoreTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brimlock::macos::sys {

struct PasteboardClient;
using PasteboardRef = std::shared_ptr<PasteboardClient>;
using PasteboardItemID = std::uintptr_t;

inline constexpr const char *kPasteboardClipboard = "com.apple.pasteboard.clipboard";

// Result bits of pasteboardSynchronize.
inline constexpr std::uint32_t kPasteboardModified = 1;
inline constexpr std::uint32_t kPasteboardClientIsOwner = 2;
inline constexpr std::uint32_t kPasteboardFlavorNoFlags = 0;

inline constexpr OSStatus kBadPasteboardSyncErr = -25130;
inline constexpr OSStatus kBadPasteboardIndexErr = -25131;
inline constexpr OSStatus kBadPasteboardItemErr = -25132;
inline constexpr OSStatus kBadPasteboardFlavorErr = -25133;
inline constexpr OSStatus kDuplicatePasteboardFlavorErr = -25134;
inline constexpr OSStatus kNotPasteboardOwnerErr = -25135;

// PasteboardCreate.
OSStatus pasteboardCreate(const std::string &name, PasteboardRef &pasteboard);
// PasteboardSynchronize: the flags above.
std::uint32_t pasteboardSynchronize(const PasteboardRef &pasteboard);
// PasteboardClear.
OSStatus pasteboardClear(const PasteboardRef &pasteboard);
// PasteboardGetItemIdentifier; index counts from 1.
OSStatus pasteboardGetItemIdentifier(const PasteboardRef &pasteboard, std::uint32_t index,
                                     PasteboardItemID &item);
// PasteboardGetItemFlavorFlags.
OSStatus pasteboardGetItemFlavorFlags(const PasteboardRef &pasteboard, PasteboardItemID item,
                                      const std::string &flavorType, std::uint32_t &flags);
// PasteboardCopyItemFlavorData.
OSStatus pasteboardCopyItemFlavorData(const PasteboardRef &pasteboard, PasteboardItemID item,
                                      const std::string &flavorType, std::string &data);
// PasteboardPutItemFlavor.
OSStatus pasteboardPutItemFlavor(const PasteboardRef &pasteboard, PasteboardItemID item,
                                 const std::string &flavorType, const std::string &data, std::uint32_t flags);

} // namespace brimlock::macos::sys
