#include "computer/WheelInfo.h"

#include "computer/PlainRecord.h"

WheelInfo *WheelInfo::alloc(std::int32_t xDelta, std::int32_t yDelta)
{
  auto *info = allocPlainRecord<WheelInfo>();
  info->m_xDelta = xDelta;
  info->m_yDelta = yDelta;
  return info;
}
