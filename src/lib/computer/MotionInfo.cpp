#include "computer/MotionInfo.h"

#include "computer/PlainRecord.h"

MotionInfo *MotionInfo::alloc(std::int32_t x, std::int32_t y)
{
  auto *info = allocPlainRecord<MotionInfo>();
  info->m_x = x;
  info->m_y = y;
  return info;
}
