// Key codes and modifier bits of the layout model's key sequences, and their display text.

export const SPECIAL_KEYS = {
  Space: 32,
  Escape: 16777216,
  Tab: 16777217,
  Backspace: 16777219,
  Enter: 16777220,
  Insert: 16777222,
  Delete: 16777223,
  Pause: 16777224,
  PrintScreen: 16777225,
  Home: 16777232,
  End: 16777233,
  ArrowLeft: 16777234,
  ArrowUp: 16777235,
  ArrowRight: 16777236,
  ArrowDown: 16777237,
  PageUp: 16777238,
  PageDown: 16777239,
  CapsLock: 16777252,
  NumLock: 16777253,
  ScrollLock: 16777254,
};
const F1 = 16777264;

export const MODIFIERS = [
  ['Ctrl', 0x4000000],
  ['Alt', 0x8000000],
  ['Shift', 0x2000000],
  ['Meta', 0x10000000],
];
const ALL_MODIFIERS = 0x1e000000;

export const MOUSE_BUTTONS = [
  [1, 'Left mouse'],
  [2, 'Right mouse'],
  [4, 'Middle mouse'],
  [8, 'Mouse 4'],
  [16, 'Mouse 5'],
];

export function keyFromEvent(event) {
  const name = event.key;
  let code;
  if (Object.prototype.hasOwnProperty.call(SPECIAL_KEYS, name) && name !== 'Space') code = SPECIAL_KEYS[name];
  else if (/^F([1-9]|[12][0-9]|3[0-5])$/.test(name)) code = F1 + Number(name.slice(1)) - 1;
  else if ([...name].length === 1) code = name.toUpperCase().codePointAt(0);
  if (code === undefined) return null;
  const modifiers =
    (event.shiftKey ? 0x2000000 : 0) |
    (event.ctrlKey ? 0x4000000 : 0) |
    (event.altKey ? 0x8000000 : 0) |
    (event.metaKey ? 0x10000000 : 0);
  return { keys: [code], modifiers, mouse: false };
}

const isModifierValue = (k) => k >= 0x2000000 && k <= ALL_MODIFIERS;

// The English parts of a sequence's text, each to be translated, joined by " + ".
export function shortcutParts(sequence) {
  const s = sequence || {};
  const keys = Array.isArray(s.keys) ? s.keys : [];
  let bits = Number(s.modifiers) || 0;
  for (const k of keys) if (isModifierValue(k)) bits |= k;
  const parts = MODIFIERS.filter(([, bit]) => bits & bit).map(([name]) => name);
  for (const k of keys) {
    if (isModifierValue(k)) continue;
    if (s.mouse) {
      const button = MOUSE_BUTTONS.find(([b]) => b === k);
      parts.push(button ? button[1] : `Mouse ${k}`);
    } else if (k === 32) parts.push('Space');
    else {
      const special = Object.keys(SPECIAL_KEYS).find((n) => SPECIAL_KEYS[n] === k);
      if (special) parts.push(special);
      else if (k >= F1 && k < F1 + 35) parts.push(`F${k - F1 + 1}`);
      else if (k < 16777216) parts.push(String.fromCodePoint(k));
      else parts.push(`Key ${k}`);
    }
  }
  return parts;
}

export function formatShortcut(sequence, t) {
  const parts = shortcutParts(sequence);
  return parts.length ? parts.map((p) => t(p)).join(' + ') : t('Not assigned');
}
