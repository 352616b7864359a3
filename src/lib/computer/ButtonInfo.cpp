#include "computer/ButtonInfo.h"

#include "computer/PlainRecord.h"

ButtonInfo *ButtonInfo::alloc(ButtonID button, KeyModifierMask mask)
{
  auto *info = allocPlainRecord<ButtonInfo>();
  info->m_button = button;
  info->m_mask = mask;
  return info;
}

ButtonInfo *ButtonInfo::alloc(const ButtonInfo &other)
{
  return alloc(other.m_button, other.m_mask);
}

bool ButtonInfo::equal(const ButtonInfo *a, const ButtonInfo *b)
{
  return a->m_button == b->m_button && a->m_mask == b->m_mask;
}
