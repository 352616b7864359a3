import { useState } from 'react';
import { useShell } from '../shell.js';
import { newAction, newHotkey, setActionType, updateAction, updateHotkey } from '../draft.js';
import { MOUSE_BUTTONS, formatShortcut, keyFromEvent } from '../keys.js';
import { Choice, Switch } from './controls.jsx';

const FALLBACK_TYPES = [
  'Press key',
  'Release key',
  'Keystroke',
  'Switch to computer',
  'Switch in direction',
  'Next computer',
  'Lock cursor',
  'Restart connections',
  'Press mouse button',
  'Release mouse button',
  'Click mouse button',
];
const KEY_TYPES = [0, 1, 2, 8, 9, 10];

function Group({ label, options, value, onChoose }) {
  const { t } = useShell();
  return (
    <div className="choices" role="group" aria-label={t(label)}>
      {options.map(([v, text]) => (
        <Choice key={String(v)} pressed={v === value} onClick={() => onChoose(v)}>
          {text}
        </Choice>
      ))}
    </div>
  );
}

export function KeyRecorder({ value, mouse, onChange }) {
  const { t } = useShell();
  const [recording, setRecording] = useState(false);
  const onKeyDown = (event) => {
    if (!recording) return;
    event.preventDefault();
    event.stopPropagation();
    if (event.nativeEvent && event.nativeEvent.stopImmediatePropagation) event.nativeEvent.stopImmediatePropagation();
    const recorded = keyFromEvent(event);
    if (recorded && !mouse) {
      onChange(recorded);
      setRecording(false);
    }
  };
  const button = value && value.mouse && Array.isArray(value.keys) ? value.keys[0] : undefined;
  return (
    <div className="recorder">
      <button
        type="button"
        className={`record${recording ? ' recording' : ''}`}
        onClick={() => setRecording(!recording)}
        onKeyDown={onKeyDown}
      >
        {recording ? t('Press a shortcut…') : formatShortcut(value, t)}
      </button>
      {!mouse ? <span className="hint">{t('Click to record. Modifiers are supported.')}</span> : null}
      {mouse || recording ? (
        <Group
          label="Mouse button"
          options={MOUSE_BUTTONS.map(([b, label]) => [b, t(label)])}
          value={button}
          onChoose={(b) => {
            onChange({ keys: [b], modifiers: 0, mouse: true });
            setRecording(false);
          }}
        />
      ) : null}
    </div>
  );
}

function ActionEditor({ action, names, types, change, remove }) {
  const { t } = useShell();
  const set = (fields) => change((a) => ({ ...a, ...fields }));
  const computers = Array.isArray(action.computers) ? action.computers : [];
  return (
    <div className="action">
      <div className="panel-head">
        <strong>{t('Action')}</strong>
        <button type="button" className="link" onClick={remove}>
          {t('Remove action')}
        </button>
      </div>
      <Group
        label="Action type"
        options={types.map((c) => [c.value, t(c.label)])}
        value={action.type}
        onChoose={(type) => change((a) => setActionType(a, type))}
      />
      {KEY_TYPES.includes(action.type) ? (
        <>
          <div className="field-row">
            <span className="grow">{t(action.type >= 8 ? 'Mouse button' : 'Send shortcut')}</span>
            <KeyRecorder value={action} mouse={action.type >= 8} onChange={(seq) => set(seq)} />
          </div>
          <div className="field-row">
            <div className="grow">
              <span>{t('Choose receiving computers')}</span>
              <p className="muted">{t('No specific computers selected means all computers.')}</p>
            </div>
            <Switch
              checked={action.hasComputers === true}
              label={t('Send to specific computers')}
              onChange={(on) => set({ hasComputers: on, computers: on ? [...names] : [] })}
            />
          </div>
          {action.hasComputers ? (
            <>
              <Group
                label="All receiving computers"
                options={[[true, t('All computers')]]}
                value={computers.length === 0}
                onChoose={() => set({ computers: [] })}
              />
              <div className="choices" role="group" aria-label={t('Receiving computers')}>
                {names.map((name) => {
                  const chosen = computers.includes(name);
                  return (
                    <button
                      key={name}
                      type="button"
                      className={`choice${chosen ? ' selected' : ''}`}
                      aria-pressed={chosen}
                      onClick={() => set({ computers: chosen ? computers.filter((n) => n !== name) : [...computers, name] })}
                    >
                      {name}
                    </button>
                  );
                })}
              </div>
            </>
          ) : null}
        </>
      ) : null}
      {action.type === 3 ? (
        <div className="field-row">
          <span className="grow">{t('Target computer')}</span>
          <Group label="Target computer" options={names.map((n) => [n, n])} value={action.target} onChoose={(n) => set({ target: n })} />
        </div>
      ) : null}
      {action.type === 4 ? (
        <div className="field-row">
          <span className="grow">{t('Direction')}</span>
          <Group
            label="Direction"
            options={['Left', 'Right', 'Up', 'Down'].map((d, i) => [i, t(d)])}
            value={action.direction}
            onChoose={(d) => set({ direction: d })}
          />
        </div>
      ) : null}
      {action.type === 6 ? (
        <div className="field-row">
          <span className="grow">{t('Cursor lock')}</span>
          <Group
            label="Cursor lock mode"
            options={['Toggle', 'Lock', 'Unlock'].map((d, i) => [i, t(d)])}
            value={action.lock}
            onChoose={(l) => set({ lock: l })}
          />
        </div>
      ) : null}
      <div className="field-row">
        <div className="grow">
          <span>{t('Trigger on release')}</span>
          <p className="muted">{t('Run when the hotkey is released instead of pressed.')}</p>
        </div>
        <Switch checked={action.onRelease === true} label={t('Trigger on release')} onChange={(v) => set({ onRelease: v })} />
      </div>
    </div>
  );
}

export default function HotkeysTab({ draft, setDraft, model }) {
  const { t } = useShell();
  const names = draft.computers.map((c) => String(c.name).trim());
  const types =
    Array.isArray(model.actionTypes) && model.actionTypes.length
      ? model.actionTypes
      : FALLBACK_TYPES.map((label, value) => ({ value, label }));
  return (
    <section className="panel">
      <div className="panel-head">
        <div>
          <h3>{t('Hotkeys')}</h3>
          <p className="muted">{t('Shortcuts run one or more actions on your computers.')}</p>
        </div>
        <button type="button" onClick={() => setDraft({ ...draft, hotkeys: [...draft.hotkeys, newHotkey()] })}>
          {t('Add hotkey')}
        </button>
      </div>
      {draft.hotkeys.length === 0 ? (
        <div className="empty">
          <strong>{t('No shortcuts yet')}</strong>
          <p className="muted">{t('Add a hotkey to switch computers or send a key.')}</p>
        </div>
      ) : null}
      {draft.hotkeys.map((hotkey, h) => {
        const actions = hotkey.actions || [];
        return (
          <details key={h} open className="hotkey">
            <summary>
              {formatShortcut(hotkey, t)} ·{' '}
              {t(actions.length === 1 ? '{count} action' : '{count} actions', { count: actions.length })}
            </summary>
            <div className="field-row">
              <span className="grow">{t('Shortcut')}</span>
              <KeyRecorder
                value={hotkey}
                mouse={false}
                onChange={(seq) => setDraft(updateHotkey(draft, h, (k) => ({ ...k, ...seq })))}
              />
            </div>
            {actions.map((action, a) => (
              <ActionEditor
                key={a}
                action={action}
                names={names}
                types={types}
                change={(fn) => setDraft(updateAction(draft, h, a, fn))}
                remove={() =>
                  setDraft(updateHotkey(draft, h, (k) => ({ ...k, actions: k.actions.filter((_, i) => i !== a) })))
                }
              />
            ))}
            <div className="row">
              <button
                type="button"
                onClick={() => setDraft(updateHotkey(draft, h, (k) => ({ ...k, actions: [...(k.actions || []), newAction()] })))}
              >
                {t('Add action')}
              </button>
              <button
                type="button"
                className="danger"
                onClick={() => setDraft({ ...draft, hotkeys: draft.hotkeys.filter((_, i) => i !== h) })}
              >
                {t('Remove hotkey')}
              </button>
            </div>
          </details>
        );
      })}
    </section>
  );
}
