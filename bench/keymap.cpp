// Cost of planning one injected key on a key map the size of two real
// layouts: a plain letter, a shifted letter and a command key.
#include "computer/KeyMap.h"

#include <benchmark/benchmark.h>

namespace {

using brimlock::KeyMap;

KeyMap::KeyItem item(KeyID key, int32_t group, KeyButton button, KeyModifierMask required,
                     KeyModifierMask sensitive)
{
  KeyMap::KeyItem result;
  result.m_key = key;
  result.m_group = group;
  result.m_button = button;
  result.m_required = required;
  result.m_sensitive = sensitive;
  KeyMap::initModifierKey(result);
  return result;
}

// Two groups of 128 buttons, each typing a character plain and another with
// Shift, Alt and Shift+Alt, plus the modifier keys.
void fill(KeyMap &map)
{
  const KeyModifierMask sensitive = KeyModifierShift | KeyModifierAlt;
  for (int32_t group = 0; group < 2; ++group) {
    for (KeyButton button = 1; button <= 128; ++button) {
      const KeyID base = 0x100 * (group + 1) + button * 4;
      map.addKeyEntry(item(base, group, button, 0, sensitive));
      map.addKeyEntry(item(base + 1, group, button, KeyModifierShift, sensitive));
      map.addKeyEntry(item(base + 2, group, button, KeyModifierAlt, sensitive));
      map.addKeyEntry(item(base + 3, group, button, KeyModifierShift | KeyModifierAlt, sensitive));
    }
    map.addKeyEntry(item(kKeyShift_L, group, 200, 0, 0));
    map.addKeyEntry(item(kKeyControl_L, group, 201, 0, 0));
    map.addKeyEntry(item(kKeyAlt_L, group, 202, 0, 0));
  }
  map.finish();
  map.setProductType("macos");
}

void plan(benchmark::State &state, KeyID key, KeyModifierMask wanted)
{
  KeyMap map;
  fill(map);
  KeyMap::Keystrokes keys;
  for (auto _ : state) {
    keys.clear();
    KeyMap::ModifierToKeys active;
    KeyModifierMask current = 0;
    benchmark::DoNotOptimize(map.mapKey(keys, key, 0, active, current, wanted, false, "en"));
  }
}

void BM_PlanPlainKey(benchmark::State &state)
{
  plan(state, 0x100 + 40 * 4, 0);
}

void BM_PlanShiftedKeyInOtherGroup(benchmark::State &state)
{
  plan(state, 0x200 + 40 * 4 + 1, KeyModifierShift);
}

void BM_PlanCommandKey(benchmark::State &state)
{
  plan(state, 0x100 + 40 * 4, KeyModifierControl);
}

} // namespace

BENCHMARK(BM_PlanPlainKey);
BENCHMARK(BM_PlanShiftedKeyInOtherGroup);
BENCHMARK(BM_PlanCommandKey);

BENCHMARK_MAIN();
