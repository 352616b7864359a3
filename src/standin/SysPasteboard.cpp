// The general pasteboard of the simulated Mac, seen by this process through its references.

#include "SimulatorState.h"
#include "platform/macos/sys/Pasteboard.h"

#include <algorithm>

namespace brimlock::macos::sys {

namespace {

using Item = PasteboardClient::Item;

const Item *findItem(const std::vector<Item> &items, PasteboardItemID id)
{
  const auto found =
      std::find_if(items.begin(), items.end(), [&](const Item &item) { return item.id == id; });
  return found == items.end() ? nullptr : &*found;
}

const std::string *findFlavour(const Item &item, const std::string &flavour)
{
  for (const auto &[type, data] : item.flavours) {
    if (type == flavour) {
      return &data;
    }
  }
  return nullptr;
}

} // namespace

OSStatus pasteboardCreate(const std::string &name, PasteboardRef &pasteboard)
{
  standin::LockedState state;
  pasteboard = nullptr;
  if (state->pasteboardCreateResult != kNoErr) {
    return state->pasteboardCreateResult;
  }
  if (name != kPasteboardClipboard) {
    return kParamErr;
  }
  pasteboard = std::make_shared<PasteboardClient>();
  pasteboard->serial = state->nextPasteboardSerial++;
  pasteboard->seenChangeCount = state->pasteboardChangeCount;
  pasteboard->items = state->pasteboardItems;
  return kNoErr;
}

std::uint32_t pasteboardSynchronize(const PasteboardRef &pasteboard)
{
  standin::LockedState state;
  if (!pasteboard) {
    return 0;
  }
  std::uint32_t flags = 0;
  if (pasteboard->seenChangeCount != state->pasteboardChangeCount) {
    flags |= kPasteboardModified;
  }
  pasteboard->seenChangeCount = state->pasteboardChangeCount;
  pasteboard->items = state->pasteboardItems;
  if (state->pasteboardOwner == pasteboard->serial) {
    flags |= kPasteboardClientIsOwner;
  }
  return flags;
}

OSStatus pasteboardClear(const PasteboardRef &pasteboard)
{
  standin::LockedState state;
  if (!pasteboard) {
    return kParamErr;
  }
  ++state->pasteboardChangeCount;
  state->pasteboardItems.clear();
  state->pasteboardOwner = pasteboard->serial;
  pasteboard->seenChangeCount = state->pasteboardChangeCount;
  pasteboard->items.clear();
  return kNoErr;
}

OSStatus pasteboardGetItemIdentifier(const PasteboardRef &pasteboard, std::uint32_t index,
                                     PasteboardItemID &item)
{
  standin::LockedState state;
  if (!pasteboard) {
    return kParamErr;
  }
  if (index == 0 || index > pasteboard->items.size()) {
    return kBadPasteboardIndexErr;
  }
  item = pasteboard->items[index - 1].id;
  return kNoErr;
}

OSStatus pasteboardGetItemFlavorFlags(const PasteboardRef &pasteboard, PasteboardItemID item,
                                      const std::string &flavorType, std::uint32_t &flags)
{
  standin::LockedState state;
  if (!pasteboard) {
    return kParamErr;
  }
  const Item *found = findItem(pasteboard->items, item);
  if (found == nullptr) {
    return kBadPasteboardItemErr;
  }
  if (findFlavour(*found, flavorType) == nullptr) {
    return kBadPasteboardFlavorErr;
  }
  flags = kPasteboardFlavorNoFlags;
  return kNoErr;
}

OSStatus pasteboardCopyItemFlavorData(const PasteboardRef &pasteboard, PasteboardItemID item,
                                      const std::string &flavorType, std::string &data)
{
  standin::LockedState state;
  if (!pasteboard) {
    return kParamErr;
  }
  const Item *found = findItem(pasteboard->items, item);
  if (found == nullptr) {
    return kBadPasteboardItemErr;
  }
  const std::string *flavour = findFlavour(*found, flavorType);
  if (flavour == nullptr) {
    return kBadPasteboardFlavorErr;
  }
  data = *flavour;
  return kNoErr;
}

OSStatus pasteboardPutItemFlavor(const PasteboardRef &pasteboard, PasteboardItemID item,
                                 const std::string &flavorType, const std::string &data, std::uint32_t)
{
  standin::LockedState state;
  if (!pasteboard) {
    return kParamErr;
  }
  if (state->pasteboardOwner != pasteboard->serial) {
    return kNotPasteboardOwnerErr;
  }
  auto found = std::find_if(state->pasteboardItems.begin(), state->pasteboardItems.end(),
                            [&](const Item &existing) { return existing.id == item; });
  if (found == state->pasteboardItems.end()) {
    state->pasteboardItems.push_back({item, {}});
    found = std::prev(state->pasteboardItems.end());
  }
  if (findFlavour(*found, flavorType) != nullptr) {
    return kDuplicatePasteboardFlavorErr;
  }
  found->flavours.emplace_back(flavorType, data);
  pasteboard->items = state->pasteboardItems;
  return kNoErr;
}

} // namespace brimlock::macos::sys
