#include "core/platform/MacComputer.h"

#include "computer/Computer.h"
#include "core/AppUtil.h"
#include "platform/macos/OSXComputer.h"

#include <memory>

namespace brimlock::core {

std::unique_ptr<brimlock::Computer> createMacComputer(IEventQueue *events, bool isPrimary, bool languageSync)
{
  auto backEnd = std::make_unique<OSXComputer>(events, isPrimary, languageSync,
                                               AppUtil::instance().getKeyboardLayoutList());
  return std::make_unique<brimlock::Computer>(std::move(backEnd), events);
}

} // namespace brimlock::core
