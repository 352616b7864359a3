import { describe, expect, it } from 'vitest';
import { formatShortcut, keyFromEvent } from '../src/keys.js';

const plain = (text) => text;

describe('key recorder', () => {
  it.each([
    [{ key: 'a', ctrlKey: true, shiftKey: true }, { keys: [65], modifiers: 0x6000000, mouse: false }],
    [{ key: 'F12' }, { keys: [16777275], modifiers: 0, mouse: false }],
    [{ key: 'F35' }, { keys: [16777298], modifiers: 0, mouse: false }],
    [{ key: 'Escape' }, { keys: [16777216], modifiers: 0, mouse: false }],
    [{ key: ' ' }, { keys: [32], modifiers: 0, mouse: false }],
    [{ key: 'ArrowLeft', altKey: true, metaKey: true }, { keys: [16777234], modifiers: 0x18000000, mouse: false }],
    [{ key: 'Shift', shiftKey: true }, null],
    [{ key: 'F36' }, null],
    [{ key: 'Unidentified' }, null],
  ])('%j records %j', (event, value) => {
    expect(keyFromEvent(event)).toEqual(value);
  });

  it.each([
    [{ keys: [65], modifiers: 0x6000000 }, 'Ctrl + Shift + A'],
    [{ keys: [0x2000000, 65], modifiers: 0 }, 'Shift + A'],
    [{ keys: [16777275], modifiers: 0x8000000 }, 'Alt + F12'],
    [{ keys: [32] }, 'Space'],
    [{ keys: [16777234] }, 'ArrowLeft'],
    [{ keys: [1], mouse: true }, 'Left mouse'],
    [{ keys: [32], mouse: true }, 'Mouse 32'],
    [{ keys: [0x01100000] }, 'Key 17825792'],
    [{ keys: [], modifiers: 0 }, 'Not assigned'],
  ])('%j shows as %s', (sequence, text) => {
    expect(formatShortcut(sequence, plain)).toBe(text);
  });
});
