// Text Input Sources of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/InputSources.h"

namespace brimlock::macos::sys {

using standin::LockedState;

std::optional<std::vector<InputSourceRef>> tisCreateInputSourceList(const InputSourceFilter &filter,
                                                                    bool includeAllInstalled)
{
  LockedState state;
  if (state->sourceListFails) {
    return std::nullopt;
  }
  std::vector<InputSourceRef> list;
  for (const auto &source : state->sources) {
    if ((filter.category && *filter.category != source->category) ||
        (filter.inputSourceID && *filter.inputSourceID != source->id) ||
        (!includeAllInstalled && !state->isEnabled(source->id))) {
      continue;
    }
    list.push_back(source);
  }
  return list;
}

InputSourceRef tisCopyCurrentKeyboardInputSource()
{
  LockedState state;
  return state->findSource(state->currentInput);
}

InputSourceRef tisCopyCurrentKeyboardLayoutInputSource()
{
  LockedState state;
  return state->findSource(state->currentLayout);
}

InputSourceRef tisCopyCurrentASCIICapableKeyboardLayoutInputSource()
{
  LockedState state;
  return state->findSource(state->lastAsciiLayout);
}

OSStatus tisSelectInputSource(const InputSourceRef &source)
{
  LockedState state;
  if (!source || state->selectFails || !source->selectCapable || !state->isEnabled(source->id)) {
    return kParamErr;
  }
  state->select(*source);
  return kNoErr;
}

std::optional<std::string> tisGetInputSourceID(const InputSourceRef &source)
{
  if (!source) {
    return std::nullopt;
  }
  return source->id;
}

std::vector<std::string> tisGetInputSourceLanguages(const InputSourceRef &source)
{
  return source ? source->languages : std::vector<std::string>();
}

const KeyLayoutData *tisGetUnicodeKeyLayoutData(const InputSourceRef &source)
{
  return source ? source->layout.get() : nullptr;
}

std::optional<bool> tisGetInputSourceIsSelectCapable(const InputSourceRef &source)
{
  if (!source) {
    return std::nullopt;
  }
  return source->selectCapable;
}

} // namespace brimlock::macos::sys
