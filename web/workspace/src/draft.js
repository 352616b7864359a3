// The configuration editor's draft: made from the published configuration model, checked on the
// page before it is sent, and changed by the layout and hotkey editors (always into a new value).

import { neighbourCells } from './layout.js';

const clone = (value) => JSON.parse(JSON.stringify(value === undefined ? null : value));

export function makeDraft(model) {
  const m = model || {};
  const fields = {};
  for (const f of Array.isArray(m.fields) ? m.fields : []) {
    const value = f.value !== undefined && f.value !== null ? f.value : f.default;
    fields[f.key] = value !== undefined && value !== null ? clone(value) : '';
  }
  return {
    computers: Array.isArray(m.computers) ? clone(m.computers) : [],
    hotkeys: Array.isArray(m.hotkeys) ? clone(m.hotkeys) : [],
    fields,
    columns: Number(m.columns) || 5,
    rows: Number(m.rows) || 3,
  };
}

export function scopeFields(model, scope) {
  const fields = model && Array.isArray(model.fields) ? model.fields : [];
  return fields.filter((f) => f.scope === scope);
}

export function isDirty(draft, baseline, scope, model) {
  if (scope === 'server' && model && model.needsInitialization) return true;
  return JSON.stringify(draft) !== JSON.stringify(baseline);
}

export function restrictDraft(draft, fields) {
  const kept = {};
  for (const f of fields) if (Object.prototype.hasOwnProperty.call(draft.fields, f.key)) kept[f.key] = draft.fields[f.key];
  return { ...draft, fields: kept };
}

const hasDefault = (f) => f.default !== undefined && f.default !== null;

export function canRestoreDefaults(fields) {
  return fields.some(hasDefault);
}

export function restoreDefaults(draft, fields) {
  const next = { ...draft.fields };
  for (const f of fields) if (hasDefault(f)) next[f.key] = clone(f.default);
  return { ...draft, fields: next };
}

export function setField(draft, key, value) {
  return { ...draft, fields: { ...draft.fields, [key]: value } };
}

// What two names of one computer have in common: the core compares names without regard to case.
const nameKey = (name) => name.toLowerCase();

// White space or a character that the server configuration text uses as punctuation.
const configPunctuation = /[\s{}(),;=]/;
const keyActionTypes = [0, 1, 2, 8, 9, 10];

export function validateDraft(draft, fields, scope) {
  if (scope === 'server') {
    const computers = draft.computers || [];
    for (const c of computers) {
      const name = String(c.name ?? '').trim();
      if (!name || configPunctuation.test(name))
        return 'Computer names must be nonempty and contain no spaces or configuration punctuation.';
    }
    for (const c of computers) {
      if (c.cornerSize !== undefined) {
        const size = c.cornerSize;
        if (size === '' || size === null || !Number.isInteger(Number(size)) || Number(size) < 0 || Number(size) > 999)
          return 'Corner size must be between 0 and 999.';
      }
      for (const alias of c.aliases || []) {
        const text = String(alias);
        if (!text.trim() || configPunctuation.test(text)) return 'Aliases must contain no spaces or configuration punctuation.';
      }
    }
    const names = computers.map((c) => nameKey(String(c.name ?? '').trim()));
    if (new Set(names).size !== names.length) return 'Computer names must be unique (letter case does not count).';
    const cells = computers.map((c) => c.index);
    if (new Set(cells).size !== cells.length) return 'Each computer needs its own position.';
  }
  for (const f of fields) {
    if (f.kind !== 'number') continue;
    const value = draft.fields[f.key];
    const number = typeof value === 'number' ? value : value === '' || value === null || value === undefined ? NaN : Number(value);
    if (!Number.isFinite(number) || number < f.min || number > f.max) return `${f.label} is outside the allowed range.`;
  }
  if (scope === 'server') {
    const names = (draft.computers || []).map((c) => String(c.name ?? '').trim());
    for (const hotkey of draft.hotkeys || []) {
      if (!(hotkey.keys || []).length) return 'Record a shortcut for every hotkey.';
      if (!(hotkey.actions || []).length) return 'Add at least one action to every hotkey.';
      for (const action of hotkey.actions) {
        if (keyActionTypes.includes(action.type) && !(action.keys || []).length)
          return 'Record a key or mouse button for each key action.';
        if (action.type === 3 && !names.includes(action.target)) return 'Choose a target computer for each switch action.';
      }
    }
  }
  return '';
}

// Computers ---------------------------------------------------------------------------------

export function cellCount(draft) {
  return draft.columns * draft.rows;
}

export function firstFreeCell(draft) {
  const used = new Set(draft.computers.map((c) => c.index));
  for (let p = 0; p < cellCount(draft); p++) if (!used.has(p)) return p;
  return -1;
}

// Why a typed name cannot be given to a new computer, as an English sentence; empty when it can,
// and while nothing is typed.
export function newComputerNameProblem(draft, text) {
  const name = String(text).trim();
  if (!name) return '';
  if (draft.computers.some((c) => nameKey(c.name) === nameKey(name))) return 'A computer with that name already exists.';
  // The settings store and the core take these marks off a computer's own name.
  if (/^[._-]|[._-]$/.test(name)) return 'A computer name cannot begin or end with a dot, underscore or hyphen.';
  return '';
}

export function canAddComputer(draft, text) {
  const name = String(text).trim();
  if (!name || configPunctuation.test(text) || newComputerNameProblem(draft, text)) return false;
  return firstFreeCell(draft) >= 0;
}

// A remote computer with its options at their defaults: each modifier mapped to itself, no
// protected corner, no compatibility fix. It leaves out the weak focus option, which the program
// keeps for the computer's name.
/** @returns {import('./state.js').Computer} */
export function newComputer(name, index) {
  return {
    name,
    local: false,
    index,
    aliases: [],
    modifiers: [0, 1, 2, 3, 4, 5, 6],
    corners: [false, false, false, false],
    cornerSize: 0,
    fixes: [false, false, false, false],
  };
}

// Where a new computer goes: the empty cell the user chose; else the first free cell beside this
// computer (right, left, below, above), so that the pointer can reach it at once; else the
// first free cell.
export function placeForNewComputer(draft, chosen) {
  const cells = cellCount(draft);
  const used = new Set(draft.computers.map((c) => c.index));
  if (Number.isInteger(chosen) && chosen >= 0 && chosen < cells && !used.has(chosen)) return chosen;
  const local = draft.computers.find((c) => c.local);
  if (local && Number.isInteger(local.index)) {
    const beside = neighbourCells(local.index, draft.columns, cells).find((p) => !used.has(p));
    if (beside !== undefined) return beside;
  }
  return firstFreeCell(draft);
}

// Returns the new draft, or the same draft when nothing could be added; the computer goes where
// placeForNewComputer puts it.
export function addComputer(draft, text, chosen) {
  const name = String(text).trim();
  const index = placeForNewComputer(draft, chosen);
  if (!name || index < 0 || draft.computers.some((c) => nameKey(c.name) === nameKey(name))) return draft;
  return { ...draft, computers: [...draft.computers, newComputer(name, index)] };
}

// Moves the named computer to a cell; the computer that held it takes the mover's old cell.
export function moveComputer(draft, name, position) {
  const mover = draft.computers.find((c) => c.name === name);
  if (!mover) return draft;
  const from = mover.index;
  return {
    ...draft,
    computers: draft.computers.map((c) => {
      if (c === mover) return { ...c, index: position };
      if (c.index === position) return { ...c, index: from };
      return c;
    }),
  };
}

const mapActions = (draft, change) => ({
  ...draft,
  hotkeys: draft.hotkeys.map((h) => ({ ...h, actions: (h.actions || []).map(change) })),
});

export function renameComputer(draft, position, name) {
  const old = draft.computers[position].name;
  const renamed = {
    ...draft,
    computers: draft.computers.map((c, i) => (i === position ? { ...c, name } : c)),
  };
  return mapActions(renamed, (a) => ({
    ...a,
    target: a.target === old ? name : a.target,
    computers: (a.computers || []).map((n) => (n === old ? name : n)),
  }));
}

export function removeComputer(draft, position) {
  const gone = draft.computers[position];
  if (!gone || gone.local) return draft;
  const kept = { ...draft, computers: draft.computers.filter((_, i) => i !== position) };
  return mapActions(kept, (a) => ({
    ...a,
    target: a.target === gone.name ? '' : a.target,
    computers: (a.computers || []).filter((n) => n !== gone.name),
  }));
}

export function updateComputer(draft, position, change) {
  return { ...draft, computers: draft.computers.map((c, i) => (i === position ? { ...c, ...change } : c)) };
}

// Hotkeys and actions -------------------------------------------------------------------------

export function newAction() {
  return {
    type: 2,
    keys: [],
    modifiers: 0,
    mouse: false,
    computers: [],
    target: '',
    direction: 0,
    lock: 0,
    onRelease: false,
    hasComputers: false,
    restartServer: false,
  };
}

export function newHotkey() {
  return { keys: [], modifiers: 0, mouse: false, actions: [newAction()] };
}

export function setActionType(action, type) {
  const mouse = type >= 8;
  const keys = mouse ? [1] : action.mouse ? [] : action.keys;
  return { ...action, type, mouse, restartServer: type === 7, keys };
}

export function updateHotkey(draft, h, change) {
  return { ...draft, hotkeys: draft.hotkeys.map((k, i) => (i === h ? change(k) : k)) };
}

export function updateAction(draft, h, a, change) {
  return updateHotkey(draft, h, (k) => ({ ...k, actions: k.actions.map((x, i) => (i === a ? change(x) : x)) }));
}
