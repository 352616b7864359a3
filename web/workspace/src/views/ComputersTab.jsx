import { useEffect, useRef, useState } from 'react';
import { Monitor } from 'lucide-react';
import { useShell } from '../shell.js';
import {
  addComputer,
  canAddComputer,
  cellCount,
  moveComputer,
  newComputer,
  newComputerNameProblem,
  removeComputer,
  renameComputer,
  updateComputer,
} from '../draft.js';
import { Choice, Switch } from './controls.jsx';
import UnreachableWarning from './UnreachableWarning.jsx';

const MODIFIER_NAMES = ['Shift', 'Ctrl', 'Alt', 'Meta', 'Super', 'AltGr', 'None'];
const CORNERS = ['Top left', 'Top right', 'Bottom left', 'Bottom right'];
const FIXES = ['Caps Lock', 'Num Lock', 'Scroll Lock', 'XTest'];
const MOVE_HINT_ID = 'layout-move-hint';

// The cell an arrow key moves a computer to from a cell, -1 at the grid's edge (rows do not wrap).
export function cellTowards(key, position, columns, cells) {
  const column = position % columns;
  let target = -1;
  if (key === 'ArrowLeft' && column > 0) target = position - 1;
  else if (key === 'ArrowRight' && column < columns - 1) target = position + 1;
  else if (key === 'ArrowUp') target = position - columns;
  else if (key === 'ArrowDown') target = position + columns;
  return target >= 0 && target < cells ? target : -1;
}

function ComputerEditor({ draft, setDraft, position, select, modifierChoices }) {
  const { t } = useShell();
  const [alias, setAlias] = useState('');
  const computer = draft.computers[position];
  const update = (change) => setDraft(updateComputer(draft, position, change));
  const defaults = newComputer(computer.name, computer.index);
  const modifiers = Array.isArray(computer.modifiers) ? computer.modifiers : defaults.modifiers;
  const corners = Array.isArray(computer.corners) ? computer.corners : defaults.corners;
  const fixes = Array.isArray(computer.fixes) ? computer.fixes : defaults.fixes;
  const aliases = Array.isArray(computer.aliases) ? computer.aliases : [];
  const addAlias = (event) => {
    event.preventDefault();
    const text = alias.trim();
    if (!text || aliases.includes(text)) return;
    update({ aliases: [...aliases, text] });
    setAlias('');
  };
  return (
    <section className="panel computer-editor">
      <div className="panel-head">
        <h3>
          {computer.name} <span className="muted">{t(computer.local ? 'This computer' : 'Remote computer')}</span>
        </h3>
        {!computer.local ? (
          <button
            type="button"
            className="danger"
            onClick={() => {
              setDraft(removeComputer(draft, position));
              select(0);
            }}
          >
            {t('Remove computer')}
          </button>
        ) : null}
      </div>
      <label className="field-row">
        <div className="grow">
          <span>{t('Computer name')}</span>
          <p className="muted">
            {t(computer.local ? 'The local name is managed in the workspace.' : 'Use the name shown on this computer.')}
          </p>
        </div>
        <input
          aria-label={t('Computer name')}
          disabled={computer.local}
          value={computer.name}
          onChange={(e) => setDraft(renameComputer(draft, position, e.target.value))}
        />
      </label>
      <div className="field-row">
        <div className="grow">
          <span>{t('Aliases')}</span>
          <p className="muted">{t('Alternative names that identify this computer.')}</p>
          <div className="row wrap">
            {aliases.map((a) => (
              <button
                key={a}
                type="button"
                className="chip"
                aria-label={t('Remove alias {alias}', { alias: a })}
                onClick={() => update({ aliases: aliases.filter((x) => x !== a) })}
              >
                {a} ×
              </button>
            ))}
          </div>
        </div>
        <form className="row" onSubmit={addAlias}>
          <input
            aria-label={t('New alias')}
            placeholder={t('Add an alias')}
            value={alias}
            onChange={(e) => setAlias(e.target.value)}
          />
          <button type="submit" disabled={!alias.trim()}>
            {t('Add')}
          </button>
        </form>
      </div>
      <details>
        <summary>{t('Modifier mapping')}</summary>
        {MODIFIER_NAMES.slice(0, 6).map((name, i) => {
          const current = modifiers[i] !== undefined ? modifiers[i] : i;
          return (
            <div key={name} className="field-row">
              <span className="grow">{t(name)}</span>
              <div className="choices" role="group" aria-label={t('{modifier} mapping', { modifier: t(name) })}>
                {modifierChoices.map((choice) => (
                  <Choice
                    key={choice.value}
                    pressed={current === choice.value}
                    onClick={() => {
                      const next = [...modifiers];
                      next[i] = choice.value;
                      update({ modifiers: next });
                    }}
                  >
                    {t(choice.label)}
                  </Choice>
                ))}
              </div>
            </div>
          );
        })}
      </details>
      <details>
        <summary>{t('Screen corners & compatibility')}</summary>
        <div className="field-row">
          <div className="grow">
            <span>{t('Weak X11 focus')}</span>
            <p className="muted">{t('Use a less strict focus check on X11 desktops.')}</p>
          </div>
          <Switch
            checked={computer.weakX11Focus === true}
            label={t('Weak X11 focus')}
            onChange={(v) => update({ weakX11Focus: v })}
          />
        </div>
        {CORNERS.map((corner, i) => (
          <div key={corner} className="field-row">
            <span className="grow">{t('Prevent switching at {corner}', { corner: t(corner) })}</span>
            <Switch
              checked={corners[i] === true}
              label={t('Prevent switching at {corner}', { corner: t(corner) })}
              onChange={(v) => update({ corners: corners.map((c, j) => (j === i ? v : c)) })}
            />
          </div>
        ))}
        <div className="field-row">
          <div className="grow">
            <span>{t('Corner size')}</span>
            <p className="muted">{t('Pixels from each protected corner.')}</p>
          </div>
          <input
            type="number"
            aria-label={t('Corner size')}
            min={0}
            max={999}
            value={computer.cornerSize ?? 0}
            onChange={(e) => update({ cornerSize: e.target.value === '' ? '' : Number(e.target.value) })}
          />
        </div>
        {FIXES.map((fix, i) => (
          <div key={fix} className="field-row">
            <span className="grow">{t('{key} compatibility fix', { key: t(fix) })}</span>
            <Switch
              checked={fixes[i] === true}
              label={t('{key} fix', { key: t(fix) })}
              onChange={(v) => update({ fixes: fixes.map((c, j) => (j === i ? v : c)) })}
            />
          </div>
        ))}
      </details>
    </section>
  );
}

export default function ComputersTab({ draft, setDraft, model }) {
  const { state, t } = useShell();
  const [selected, setSelected] = useState(0);
  // The empty cell the user chose for the next computer, -1 for none.
  const [chosenCell, setChosenCell] = useState(-1);
  const [newName, setNewName] = useState(() => (state.configuration && state.configuration.suggestedClient) || '');
  const dragged = useRef('');
  // The cells' buttons by position, the cell to focus once a keyboard move has been drawn, and
  // what the move region last said.
  const cellButtons = useRef([]);
  const [focusCell, setFocusCell] = useState(-1);
  const [moved, setMoved] = useState('');
  const cells = cellCount(draft);
  const newNameProblem = newComputerNameProblem(draft, newName);
  const count = draft.computers.length;
  const modifierChoices =
    Array.isArray(model.modifierChoices) && model.modifierChoices.length
      ? model.modifierChoices
      : ['Shift', 'Ctrl', 'Alt', 'Meta', 'Super', 'AltGr', 'None'].map((label, value) => ({ value, label }));
  const submit = (event) => {
    event.preventDefault();
    const next = addComputer(draft, newName, chosenCell);
    if (next === draft) return;
    setDraft(next);
    setSelected(next.computers.length - 1);
    setChosenCell(-1);
    setNewName('');
  };
  useEffect(() => {
    if (focusCell < 0) return;
    if (cellButtons.current[focusCell]) cellButtons.current[focusCell].focus();
    setFocusCell(-1);
  }, [focusCell]);
  // An arrow key on a computer moves it one cell that way, as a drop there would (a move keeps
  // the computer's aliases and options; a computer already there takes its old cell), and the
  // focus follows it.
  const moveByKey = (event, computer, position, at) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if (!['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(event.key)) return;
    event.preventDefault();
    const target = cellTowards(event.key, position, draft.columns, cells);
    if (target < 0) return;
    setDraft(moveComputer(draft, computer.name, target));
    setSelected(at);
    setChosenCell(-1);
    setFocusCell(target);
    setMoved(t('{name} moved to position {position}.', { name: computer.name, position: target + 1 }));
  };
  const drop = (event, position) => {
    event.preventDefault();
    const name = dragged.current || event.dataTransfer.getData('text/plain');
    setDraft(moveComputer(draft, name, position));
    dragged.current = '';
  };
  return (
    <>
      <section className="panel">
        <div className="panel-head">
          <div>
            <h3>{t('Computer layout')}</h3>
            <p className="muted">{t('Drag to arrange. Select a computer to edit its details.')}</p>
            <p className="muted" id={MOVE_HINT_ID}>
              {t('Focus a computer and press the arrow keys to move it.')}
            </p>
          </div>
          <span className="muted">{t(count === 1 ? '{count} computer' : '{count} computers', { count })}</span>
        </div>
        <div className="layout-grid" style={{ gridTemplateColumns: `repeat(${draft.columns}, minmax(90px, 1fr))` }}>
          {Array.from({ length: cells }, (_, p) => {
            const at = draft.computers.findIndex((c) => c.index === p);
            const computer = at >= 0 ? draft.computers[at] : null;
            const common = {
              ref: (button) => {
                cellButtons.current[p] = button;
              },
              onDragOver: (e) => e.preventDefault(),
              onDrop: (e) => drop(e, p),
            };
            if (!computer)
              return (
                <button
                  key={p}
                  type="button"
                  className={`cell empty-cell${p === chosenCell ? ' selected' : ''}`}
                  aria-label={t('Empty position {position}', { position: p + 1 })}
                  aria-pressed={p === chosenCell}
                  onClick={() => setChosenCell(p === chosenCell ? -1 : p)}
                  {...common}
                >
                  +
                </button>
              );
            return (
              <button
                key={p}
                type="button"
                draggable
                className={`cell${at === selected ? ' selected' : ''}${computer.local ? ' local' : ''}`}
                aria-describedby={MOVE_HINT_ID}
                onClick={() => {
                  setSelected(at);
                  setChosenCell(-1);
                }}
                onKeyDown={(e) => moveByKey(e, computer, p, at)}
                onDragStart={(e) => {
                  dragged.current = computer.name;
                  e.dataTransfer.setData('text/plain', computer.name);
                  e.dataTransfer.effectAllowed = 'move';
                }}
                {...common}
              >
                <Monitor size={22} aria-hidden="true" />
                <span className="device-name">{computer.name}</span>
                <span className="caption">{t(computer.local ? 'This computer' : 'Remote')}</span>
              </button>
            );
          })}
        </div>
        <p className="visually-hidden" role="status">
          {moved}
        </p>
        <UnreachableWarning computers={draft.computers} columns={draft.columns} rows={draft.rows} />
        <form className="row" onSubmit={submit}>
          <input
            className="grow"
            aria-label={t('New computer name')}
            placeholder={t('Computer name')}
            value={newName}
            onChange={(e) => setNewName(e.target.value)}
          />
          <button type="submit" disabled={!canAddComputer(draft, newName)}>
            {t('Add computer')}
          </button>
        </form>
        <p className="hint" role="status">
          {newNameProblem ? t(newNameProblem) : ''}
        </p>
      </section>
      {draft.computers[selected] ? (
        <ComputerEditor
          key={selected}
          draft={draft}
          setDraft={setDraft}
          position={selected}
          select={setSelected}
          modifierChoices={modifierChoices}
        />
      ) : null}
    </>
  );
}
