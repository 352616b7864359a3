#include "computer/KeyInfo.h"

#include <cstring>

KeyInfo *KeyInfo::alloc(KeyID key, KeyModifierMask mask, KeyButton button, std::int32_t count)
{
  return alloc(key, mask, button, count, Names());
}

KeyInfo *KeyInfo::alloc(KeyID key, KeyModifierMask mask, KeyButton button, std::int32_t count,
                        const Names &names)
{
  auto *info = new KeyInfo;
  info->m_key = key;
  info->m_mask = mask;
  info->m_button = button;
  info->m_count = count;
  info->m_targets = join(names);
  return info;
}

KeyInfo *KeyInfo::alloc(const KeyInfo &other)
{
  return new KeyInfo(other);
}

bool KeyInfo::isDefault(const char *targets)
{
  return targets == nullptr || targets[0] == '\0';
}

bool KeyInfo::contains(const char *targets, const std::string &name)
{
  if (isDefault(targets)) {
    return false;
  }
  if (targets[0] == '*') {
    return true;
  }
  const std::string framed = ":" + name + ":";
  return std::strstr(targets, framed.c_str()) != nullptr;
}

bool KeyInfo::equal(const KeyInfo *a, const KeyInfo *b)
{
  return a->m_key == b->m_key && a->m_mask == b->m_mask && a->m_button == b->m_button &&
         a->m_count == b->m_count && a->m_targets == b->m_targets;
}

KeyInfo::Targets KeyInfo::join(const Names &names)
{
  Targets targets;
  for (const auto &name : names) {
    if (name == "*") {
      return "*";
    }
    if (targets.empty()) {
      targets.push_back(':');
    }
    targets += name;
    targets += ':';
  }
  return targets;
}

void KeyInfo::split(const char *targets, Names &names)
{
  names.clear();
  if (isDefault(targets)) {
    return;
  }
  if (targets[0] == '*') {
    names.insert("*");
    return;
  }
  const char *start = targets + 1;
  while (*start != '\0') {
    const char *end = std::strchr(start, ':');
    if (end == nullptr) {
      names.insert(std::string(start));
      return;
    }
    names.insert(std::string(start, end));
    start = end + 1;
  }
}
