#include "core/platform/MacComputer.h"

#include "computer/Computer.h"
#include "core/AppUtil.h"
#include "platform/macos/OSXComputer.h"

#include <memory>

namespace brimlock::core {

brimlock::Computer *createMacComputer(IEventQueue *events, bool isPrimary, bool languageSync)
{
  auto backEnd = std::make_unique<OSXComputer>(events, isPrimary, languageSync,
                                               AppUtil::instance().getKeyboardLayoutList());
  auto *computer = new brimlock::Computer(backEnd.get(), events);
  backEnd.release();
  return computer;
}

} // namespace brimlock::core
