import { useMemo, useState } from 'react';
import { useShell } from '../shell.js';
import {
  canRestoreDefaults,
  isDirty,
  makeDraft,
  restoreDefaults,
  restrictDraft,
  scopeFields,
  setField,
  validateDraft,
} from '../draft.js';
import ComputersTab from './ComputersTab.jsx';
import HotkeysTab from './HotkeysTab.jsx';
import { Alert, Choice, Switch } from './controls.jsx';

function FieldControl({ field, value, onChange }) {
  const { t } = useShell();
  const label = t(field.label);
  if (field.kind === 'toggle') return <Switch checked={value === true} label={label} onChange={onChange} />;
  if (field.kind === 'choice')
    return (
      <div className="choices" role="group" aria-label={label}>
        {(field.choices || []).map((choice) => (
          <Choice key={String(choice.value)} pressed={choice.value === value} onClick={() => onChange(choice.value)}>
            {t(choice.label)}
          </Choice>
        ))}
      </div>
    );
  if (field.kind === 'number')
    return (
      <div>
        <input
          type="number"
          aria-label={label}
          min={field.min}
          max={field.max}
          value={value === '' || value === null || value === undefined ? '' : value}
          onChange={(e) => onChange(e.target.value === '' ? '' : Number(e.target.value))}
        />
        <span className="hint">{`${field.min} – ${field.max}`}</span>
      </div>
    );
  return <input type="text" aria-label={label} value={value ?? ''} onChange={(e) => onChange(e.target.value)} />;
}

function FieldList({ fields, draft, setDraft }) {
  const { t } = useShell();
  const sections = [];
  for (const f of fields) {
    let section = sections.find((s) => s.name === f.section);
    if (!section) sections.push((section = { name: f.section, fields: [] }));
    section.fields.push(f);
  }
  return sections.map((section) => (
    <section key={section.name} className="panel">
      <h3>{t(section.name)}</h3>
      {section.fields.map((f) => (
        <div key={f.key} className="field-row">
          <div className="grow">
            <span>{t(f.label)}</span>
            {f.description ? <p className="muted">{t(f.description)}</p> : null}
          </div>
          <FieldControl field={f} value={draft.fields[f.key]} onChange={(v) => setDraft(setField(draft, f.key, v))} />
        </div>
      ))}
    </section>
  ));
}

// A one-off action of an editor (clearing history, a new certificate): asked for once more
// before it is sent, and held back while the draft has unsaved changes.
function GuardedAction({ title, label, note, button, question, keep, confirm, hint, blocked, dirty, onConfirm }) {
  const { t } = useShell();
  const [asking, setAsking] = useState(false);
  return (
    <section className="panel">
      <h3>{t(title)}</h3>
      <div className="field-row">
        <div className="grow">
          <span>{t(label)}</span>
          <p className="muted">{t(note)}</p>
        </div>
        <button type="button" disabled={blocked} onClick={() => setAsking(true)}>
          {t(button)}
        </button>
      </div>
      {asking ? (
        <div className="confirm" role="alertdialog" aria-label={t(question)}>
          <span>{t(question)}</span>
          <button type="button" onClick={() => setAsking(false)}>
            {t(keep)}
          </button>
          <button
            type="button"
            className="danger"
            disabled={blocked}
            onClick={() => {
              setAsking(false);
              onConfirm();
            }}
          >
            {t(confirm)}
          </button>
        </div>
      ) : null}
      {dirty ? <p className="hint">{t(hint)}</p> : null}
    </section>
  );
}

export default function ConfigEditor({ scope }) {
  const { state, error, saving, saveDraft, sendCommand, t } = useShell();
  const model = state.configuration || {};
  const [baseline] = useState(() => makeDraft(model));
  const [draft, setDraft] = useState(() => makeDraft(model));
  const [tab, setTab] = useState('Computers');
  const [warning, setWarning] = useState(false);
  const fields = useMemo(() => scopeFields(model, scope), [model, scope]);
  const dirty = isDirty(draft, baseline, scope, model);
  const problem = validateDraft(draft, fields, scope);
  const leave = () => (dirty ? setWarning(true) : sendCommand('navigate', { page: 'workspace' }));
  const blocked = dirty || saving;

  return (
    <div className="editor">
      <div className="editor-head">
        <button type="button" className="link" disabled={saving} onClick={leave}>
          {t('← Workspace')}
        </button>
        <span className="muted">{t('Tolvane configuration')}</span>
      </div>
      {scope !== 'settings' ? (
        <div className="heading">
          <div>
            <span className="caption">{t(scope === 'server' ? 'SHARING' : 'CONNECTION')}</span>
            <h1>{t(scope === 'server' ? 'Server configuration' : 'Client settings')}</h1>
            <p className="muted">
              {t(scope === 'server' ? 'Arrange computers, assign shortcuts, and fine-tune sharing.' : 'Make Tolvane work the way you do.')}
            </p>
          </div>
        </div>
      ) : null}
      {warning ? (
        <div className="confirm" role="alertdialog" aria-label={t('You have unsaved changes.')}>
          <span>{t('You have unsaved changes.')}</span>
          <button type="button" onClick={() => setWarning(false)}>
            {t('Keep editing')}
          </button>
          <button type="button" className="danger" onClick={() => sendCommand('navigate', { page: 'workspace' })}>
            {t('Discard changes')}
          </button>
        </div>
      ) : null}
      {scope === 'server' ? (
        <div className="tabs" role="group" aria-label={t('Server configuration')}>
          {['Computers', 'Hotkeys', 'Advanced'].map((name) => (
            <button
              key={name}
              type="button"
              className={`tab${tab === name ? ' selected' : ''}`}
              aria-pressed={tab === name}
              onClick={() => setTab(name)}
            >
              {t(name)}
            </button>
          ))}
        </div>
      ) : null}
      <fieldset className="editor-body" disabled={saving}>
        {scope === 'server' && tab === 'Computers' ? (
          <ComputersTab draft={draft} setDraft={setDraft} model={model} />
        ) : scope === 'server' && tab === 'Hotkeys' ? (
          <HotkeysTab draft={draft} setDraft={setDraft} model={model} />
        ) : (
          <FieldList fields={fields} draft={draft} setDraft={setDraft} />
        )}
        {scope === 'client' ? (
          <GuardedAction
            title="Recent servers"
            label="Clear recent server history"
            button="Clear history"
            note="Remove saved server suggestions. Your current server address stays unchanged."
            question="Clear all recent server suggestions?"
            keep="Keep history"
            confirm="Clear history"
            hint="Save or reset your changes before clearing history."
            blocked={blocked}
            dirty={dirty}
            onConfirm={() => sendCommand('clearHistory', {})}
          />
        ) : null}
        {scope === 'settings' ? (
          <>
            <section className="panel">
              <h3>{t('Audio settings')}</h3>
              <button type="button" disabled={blocked} onClick={() => sendCommand('navigate', { page: 'audio' })}>
                {t('Microphone sharing')}
              </button>
            </section>
            <GuardedAction
              title="Security certificate"
              label="Regenerate certificate"
              button="Regenerate certificate"
              note="Create a new identity certificate for this computer. Other computers must trust the new fingerprint before reconnecting."
              question="Regenerate this computer’s certificate? Other computers must trust the new fingerprint."
              keep="Keep certificate"
              confirm="Regenerate"
              hint="Save or reset your changes before regenerating the certificate."
              blocked={blocked}
              dirty={dirty}
              onConfirm={() => sendCommand('regenerateCertificate', { confirmed: true })}
            />
          </>
        ) : null}
        <Alert text={error ? t(error) : ''} />
        <Alert text={dirty && problem ? t(problem) : ''} />
      </fieldset>
      <div className="editor-foot">
        <span className="muted" role="status" aria-live="polite">
          {t(saving ? 'Saving changes…' : dirty ? 'Unsaved changes' : 'All changes saved')}
        </span>
        <div className="row">
          <button
            type="button"
            disabled={saving || !dirty}
            onClick={() => {
              setDraft(JSON.parse(JSON.stringify(baseline)));
              setWarning(false);
            }}
          >
            {t('Reset')}
          </button>
          <button
            type="button"
            disabled={saving || !canRestoreDefaults(fields)}
            onClick={() => setDraft(restoreDefaults(draft, fields))}
          >
            {t('Restore defaults')}
          </button>
          <button type="button" disabled={saving} onClick={leave}>
            {t('Cancel')}
          </button>
          <button
            type="button"
            className="primary"
            disabled={saving || !dirty || Boolean(problem)}
            onClick={() => saveDraft(scope, restrictDraft(draft, fields))}
          >
            {t(saving ? 'Saving…' : 'Save changes')}
          </button>
        </div>
      </div>
    </div>
  );
}
