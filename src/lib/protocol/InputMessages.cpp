#include "protocol/InputMessages.h"

#include "protocol/ProtocolLog.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"

namespace {

bool fitsOnWire(const char *what, std::uint32_t key)
{
  if (key > InputMessages::kMaxWireKey) {
    PROTOCOL_LOG("%z2key %s dropped: key id 0x%08x does not fit the protocol", what, key);
    return false;
  }
  return true;
}

int wireKey(std::uint32_t key)
{
  return static_cast<int>(key);
}

int wireMask(std::uint32_t mask)
{
  return static_cast<int>(mask & 0xFFFF);
}

} // namespace

bool InputMessages::keyDown(brimlock::IStream *stream, int minor, std::uint32_t key, std::uint32_t mask,
                            std::uint16_t button, const std::string &language)
{
  if (!fitsOnWire("down", key)) {
    return false;
  }
  if (minor >= kMinorLanguages) {
    ProtocolUtil::writef(stream, kMsgDKeyDown, wireKey(key), wireMask(mask), int(button), &language);
  } else if (minor >= kMinorPhysicalKeys) {
    ProtocolUtil::writef(stream, kMsgDKeyDown1_1, wireKey(key), wireMask(mask), int(button));
  } else {
    ProtocolUtil::writef(stream, kMsgDKeyDown1_0, wireKey(key), wireMask(mask));
  }
  return true;
}

bool InputMessages::keyRepeat(brimlock::IStream *stream, int minor, std::uint32_t key, std::uint32_t mask,
                              std::int32_t count, std::uint16_t button, const std::string &language)
{
  if (!fitsOnWire("repeat", key)) {
    return false;
  }
  if (minor >= kMinorLanguages) {
    ProtocolUtil::writef(stream, kMsgDKeyRepeat, wireKey(key), wireMask(mask), int(count), int(button),
                         &language);
  } else if (minor >= kMinorPhysicalKeys) {
    ProtocolUtil::writef(stream, kMsgDKeyRepeat1_1, wireKey(key), wireMask(mask), int(count), int(button));
  } else {
    ProtocolUtil::writef(stream, kMsgDKeyRepeat1_0, wireKey(key), wireMask(mask), int(count));
  }
  return true;
}

bool InputMessages::keyUp(brimlock::IStream *stream, int minor, std::uint32_t key, std::uint32_t mask,
                          std::uint16_t button)
{
  if (!fitsOnWire("up", key)) {
    return false;
  }
  if (minor >= kMinorPhysicalKeys) {
    ProtocolUtil::writef(stream, kMsgDKeyUp, wireKey(key), wireMask(mask), int(button));
  } else {
    ProtocolUtil::writef(stream, kMsgDKeyUp1_0, wireKey(key), wireMask(mask));
  }
  return true;
}

void InputMessages::mouseWheel(brimlock::IStream *stream, int minor, std::int32_t xDelta, std::int32_t yDelta)
{
  if (minor >= kMinorTwoAxisWheel) {
    ProtocolUtil::writef(stream, kMsgDMouseWheel, int(xDelta), int(yDelta));
  } else {
    ProtocolUtil::writef(stream, kMsgDMouseWheel1_0, int(yDelta));
  }
}
