#include "computer/HotKeyInfo.h"

#include "computer/PlainRecord.h"

HotKeyInfo *HotKeyInfo::alloc(std::uint32_t id)
{
  auto *info = allocPlainRecord<HotKeyInfo>();
  info->m_id = id;
  return info;
}
