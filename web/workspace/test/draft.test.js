import { describe, expect, it } from 'vitest';
import {
  addComputer,
  canAddComputer,
  isDirty,
  makeDraft,
  moveComputer,
  newComputer,
  newComputerNameProblem,
  removeComputer,
  renameComputer,
  restoreDefaults,
  restrictDraft,
  scopeFields,
  setActionType,
  validateDraft,
} from '../src/draft.js';

const computer = (name, index, extra = {}) => ({ ...newComputer(name, index), ...extra });
const heartbeat = { key: 'server/heartbeat', label: 'Heartbeat interval (ms)', scope: 'server', kind: 'number', value: 5000, default: 5000, min: 1000, max: 30000, choices: [] };
const clipboard = { key: 'server/enableClipboard', label: 'Share clipboard', scope: 'server', kind: 'toggle', value: false, default: true, min: 0, max: 0, choices: [] };
const port = { key: 'core/port', label: 'Port', scope: 'settings', kind: 'number', value: null, default: 24800, min: 1, max: 65535, choices: [] };
const language = { key: 'core/language', label: 'Interface language', scope: 'settings', kind: 'choice', value: '', default: '', min: 0, max: 0, choices: [] };
const remote = { key: 'client/remoteHost', label: 'Server address', scope: 'client', kind: 'text', value: null, default: null, min: 0, max: 0, choices: [] };
const model = {
  columns: 5,
  rows: 3,
  computers: [computer('desk', 7, { local: true }), computer('laptop', 8)],
  hotkeys: [{ keys: [65], modifiers: 0x4000000, mouse: false, actions: [{ type: 3, keys: [], target: 'laptop', computers: ['laptop'] }] }],
  fields: [clipboard, heartbeat, remote, port, language],
};

describe('draft', () => {
  it('takes values, else defaults, else the empty text, and the grid size with its fallbacks', () => {
    const draft = makeDraft(model);
    expect(draft.fields).toEqual({
      'server/enableClipboard': false,
      'server/heartbeat': 5000,
      'client/remoteHost': '',
      'core/port': 24800,
      'core/language': '',
    });
    expect([draft.columns, draft.rows]).toEqual([5, 3]);
    expect(makeDraft({ columns: 0 })).toMatchObject({ columns: 5, rows: 3, computers: [], hotkeys: [] });
    // A deep copy: editing the draft leaves the model alone.
    draft.computers[0].aliases.push('x');
    expect(model.computers[0].aliases).toEqual([]);
  });

  it('is dirty when it differs from its baseline, and always for a server layout to initialise', () => {
    const baseline = makeDraft(model);
    const draft = makeDraft(model);
    expect(isDirty(draft, baseline, 'server', model)).toBe(false);
    draft.fields['server/heartbeat'] = 6000;
    expect(isDirty(draft, baseline, 'server', model)).toBe(true);
    const empty = { ...model, needsInitialization: true };
    expect(isDirty(makeDraft(empty), makeDraft(empty), 'server', empty)).toBe(true);
    expect(isDirty(makeDraft(empty), makeDraft(empty), 'client', empty)).toBe(false);
  });

  it('sends only the fields of its scope, with the layout unchanged', () => {
    const draft = makeDraft(model);
    const sent = restrictDraft(draft, scopeFields(model, 'settings'));
    expect(Object.keys(sent.fields)).toEqual(['core/port', 'core/language']);
    expect(sent.computers).toEqual(draft.computers);
    expect(sent.hotkeys).toEqual(draft.hotkeys);
  });

  it('restores the defaults of its scope only', () => {
    const draft = makeDraft(model);
    draft.fields['core/port'] = 1234;
    draft.fields['server/enableClipboard'] = false;
    const restored = restoreDefaults(draft, scopeFields(model, 'settings'));
    expect(restored.fields['core/port']).toBe(24800);
    expect(restored.fields['server/enableClipboard']).toBe(false);
  });
});

describe('validateDraft', () => {
  const serverFields = scopeFields(model, 'server');
  const withComputers = (computers, hotkeys = []) => ({ ...makeDraft(model), computers, hotkeys });
  const desk = computer('desk', 7, { local: true });

  it.each([
    ['an empty name', [desk, computer('  ', 1)], 'Computer names must be nonempty and contain no spaces or configuration punctuation.'],
    ['a space inside a name', [desk, computer('Desk 2', 1)], 'Computer names must be nonempty and contain no spaces or configuration punctuation.'],
    ['punctuation in a name', [desk, computer('a=b', 1)], 'Computer names must be nonempty and contain no spaces or configuration punctuation.'],
    ['a corner size of 1000', [desk, computer('b', 1, { cornerSize: 1000 })], 'Corner size must be between 0 and 999.'],
    ['an emptied corner size', [desk, computer('b', 1, { cornerSize: '' })], 'Corner size must be between 0 and 999.'],
    ['a fractional corner size', [desk, computer('b', 1, { cornerSize: 2.5 })], 'Corner size must be between 0 and 999.'],
    ['an alias with a space', [desk, computer('b', 1, { aliases: ['my box'] })], 'Aliases must contain no spaces or configuration punctuation.'],
    ['an empty alias', [desk, computer('b', 1, { aliases: [' '] })], 'Aliases must contain no spaces or configuration punctuation.'],
    ['two names equal once trimmed', [desk, computer('desk ', 1)], 'Computer names must be unique (letter case does not count).'],
    ['two names that differ in letter case only', [desk, computer('Desk', 1)], 'Computer names must be unique (letter case does not count).'],
    ['two computers in one cell', [desk, computer('b', 7)], 'Each computer needs its own position.'],
  ])('refuses %s', (_, computers, message) => {
    expect(validateDraft(withComputers(computers), serverFields, 'server')).toBe(message);
  });

  it('accepts a trailing space (the program decides) and corner size 999', () => {
    expect(validateDraft(withComputers([desk, computer('b ', 1, { cornerSize: 999 })]), serverFields, 'server')).toBe('');
  });

  it.each([
    ['empty', ''],
    ['below the minimum', 999],
    ['above the maximum', 30001],
    ['not a number', 'abc'],
  ])('refuses a number field that is %s, naming its label', (_, value) => {
    const draft = makeDraft(model);
    draft.fields['server/heartbeat'] = value;
    expect(validateDraft(draft, serverFields, 'server')).toBe('Heartbeat interval (ms) is outside the allowed range.');
  });

  it('checks only numbers outside the server scope', () => {
    const draft = { ...makeDraft(model), computers: [computer('bad name', 1)] };
    expect(validateDraft(draft, scopeFields(model, 'settings'), 'settings')).toBe('');
    draft.fields['core/port'] = 0;
    expect(validateDraft(draft, scopeFields(model, 'settings'), 'settings')).toBe('Port is outside the allowed range.');
  });

  it.each([
    ['a hotkey without keys', [{ keys: [], actions: [{ type: 5, keys: [] }] }], 'Record a shortcut for every hotkey.'],
    ['a hotkey without actions', [{ keys: [65], actions: [] }], 'Add at least one action to every hotkey.'],
    ['a key action without keys', [{ keys: [65], actions: [{ type: 2, keys: [] }] }], 'Record a key or mouse button for each key action.'],
    ['a mouse action without a button', [{ keys: [65], actions: [{ type: 10, keys: [] }] }], 'Record a key or mouse button for each key action.'],
    ['a switch without a target', [{ keys: [65], actions: [{ type: 3, keys: [], target: '' }] }], 'Choose a target computer for each switch action.'],
    ['a switch to an unknown computer', [{ keys: [65], actions: [{ type: 3, keys: [], target: 'gone' }] }], 'Choose a target computer for each switch action.'],
    ['a switch to a known computer', [{ keys: [65], actions: [{ type: 3, keys: [], target: 'desk' }] }], ''],
    ['a switch in a direction without keys', [{ keys: [65], actions: [{ type: 4, keys: [] }] }], ''],
  ])('hotkeys: %s', (_, hotkeys, message) => {
    expect(validateDraft(withComputers([desk], hotkeys), serverFields, 'server')).toBe(message);
  });
});

describe('layout editing', () => {
  const draft = makeDraft(model);

  it('moves a computer to an empty cell, swaps with an occupied one, and ignores unknown names', () => {
    const cells = (d) => d.computers.map((c) => `${c.name}@${c.index}`).join(',');
    expect(cells(moveComputer(draft, 'laptop', 0))).toBe('desk@7,laptop@0');
    expect(cells(moveComputer(draft, 'laptop', 7))).toBe('desk@8,laptop@7');
    expect(cells(moveComputer(draft, 'laptop', 8))).toBe('desk@7,laptop@8');
    expect(moveComputer(draft, 'nobody', 0)).toBe(draft);
  });

  it('adds a computer beside this one unless the name exists, is invalid or the grid is full', () => {
    // desk (this computer) is at 7 and laptop on its right at 8: the left of desk is next.
    const added = addComputer(draft, ' study ');
    expect(added.computers.at(-1)).toMatchObject({ name: 'study', index: 6, local: false, modifiers: [0, 1, 2, 3, 4, 5, 6] });
    expect(added.computers.at(-1)).not.toHaveProperty('weakX11Focus');
    expect(addComputer(draft, 'laptop')).toBe(draft);
    expect(canAddComputer(draft, 'Desk 2')).toBe(false);
    expect(canAddComputer(draft, 'a;b')).toBe(false);
    expect(canAddComputer(draft, 'laptop')).toBe(false);
    expect(canAddComputer(draft, 'LapTop')).toBe(false);
    expect(canAddComputer(draft, 'study.')).toBe(false);
    expect(canAddComputer(draft, 'study')).toBe(true);
    expect(addComputer(draft, 'Laptop')).toBe(draft);
    const full = { ...draft, computers: Array.from({ length: 15 }, (_, i) => computer(`c${i}`, i)) };
    expect(canAddComputer(full, 'study')).toBe(false);
    expect(addComputer(full, 'study')).toBe(full);
  });

  it.each([
    ['nothing typed', '  ', ''],
    ['a new name', 'study', ''],
    ['a name in the layout', 'laptop', 'A computer with that name already exists.'],
    ['a name in the layout in other letter case', ' LAPTOP ', 'A computer with that name already exists.'],
    ['a leading dot', '.study', 'A computer name cannot begin or end with a dot, underscore or hyphen.'],
    ['a trailing underscore', 'study_', 'A computer name cannot begin or end with a dot, underscore or hyphen.'],
    ['a trailing hyphen', 'study-', 'A computer name cannot begin or end with a dot, underscore or hyphen.'],
    ['marks inside', 'my-study.2_b', ''],
  ])('says why a new computer cannot take %s', (_, text, problem) => {
    expect(newComputerNameProblem(draft, text)).toBe(problem);
  });

  // A 5 x 3 grid: cells 0-4, 5-9, 10-14.
  it.each([
    ['the chosen empty cell', [['desk', 7, true]], 14, 14],
    ['beside this computer when the chosen cell is taken', [['desk', 7, true], ['laptop', 8]], 8, 6],
    ['beside this computer when the choice lies outside the grid', [['desk', 7, true]], 15, 8],
    ['on the right of this computer when nothing is chosen', [['desk', 7, true]], -1, 8],
    ['on the left when the right is taken', [['desk', 7, true], ['a', 8]], -1, 6],
    ['below when both sides are taken', [['desk', 7, true], ['a', 8], ['b', 6]], -1, 12],
    ['above when the bottom row is taken too', [['desk', 7, true], ['a', 8], ['b', 6], ['c', 12]], -1, 2],
    ['not across the end of a row', [['desk', 4, true], ['a', 3]], -1, 9],
    ['in the first free cell when this computer is surrounded', [['desk', 7, true], ['a', 8], ['b', 6], ['c', 12], ['d', 2]], -1, 0],
    ['in the first free cell without this computer', [['a', 0], ['b', 7]], -1, 1],
  ])('places a new computer %s', (_, cells, chosen, expected) => {
    const layout = { ...draft, hotkeys: [], computers: cells.map(([name, index, local]) => computer(name, index, { local: !!local })) };
    const added = addComputer(layout, 'study', chosen);
    expect(added.computers.at(-1)).toMatchObject({ name: 'study', index: expected });
  });

  it('renames a computer in the actions that name it, and removal clears them', () => {
    const renamed = renameComputer(draft, 1, 'notebook');
    expect(renamed.hotkeys[0].actions[0]).toMatchObject({ target: 'notebook', computers: ['notebook'] });
    const removed = removeComputer(renamed, 1);
    expect(removed.computers.map((c) => c.name)).toEqual(['desk']);
    expect(removed.hotkeys[0].actions[0]).toMatchObject({ target: '', computers: [] });
    expect(validateDraft(removed, [], 'server')).toBe('Choose a target computer for each switch action.');
    expect(removeComputer(draft, 0)).toBe(draft);
  });

  it('changes an action to a mouse type with the left button, and back with no keys', () => {
    const keystroke = { type: 2, keys: [65], modifiers: 0, mouse: false };
    const click = setActionType(keystroke, 10);
    expect(click).toMatchObject({ type: 10, keys: [1], mouse: true, restartServer: false });
    expect(setActionType(click, 2)).toMatchObject({ type: 2, keys: [], mouse: false });
    expect(setActionType(keystroke, 7)).toMatchObject({ keys: [65], restartServer: true });
  });
});
