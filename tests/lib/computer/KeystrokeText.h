#pragma once

#include "computer/KeyMap.h"

#include <string>
#include <vector>

// Keystrokes as short texts, so that a plan reads as one list in a test:
// "+57" press of button 57, "-57" release, "*+1" a press with the repeat flag,
// "g=1" switch to group 1, "g+1" / "g-1" switch by an offset; a group step with
// the restore flag ends with "r".
inline std::string keystrokeText(const brimlock::KeyMap::Keystroke &keystroke)
{
  using Type = brimlock::KeyMap::Keystroke::Type;
  if (keystroke.m_type == Type::Group) {
    const auto &step = keystroke.m_data.m_group;
    std::string text = step.m_absolute ? "g=" : (step.m_group < 0 ? "g" : "g+");
    text += std::to_string(step.m_group);
    return step.m_restore ? text + "r" : text;
  }
  const auto &step = keystroke.m_data.m_button;
  std::string text = step.m_repeat ? "*" : "";
  text += step.m_press ? "+" : "-";
  return text + std::to_string(step.m_button);
}

inline std::vector<std::string> keystrokeTexts(const brimlock::KeyMap::Keystrokes &keystrokes)
{
  std::vector<std::string> texts;
  for (const auto &keystroke : keystrokes) {
    texts.push_back(keystrokeText(keystroke));
  }
  return texts;
}
