import { useEffect, useRef, useState } from 'react';
import {
  AlertTriangle,
  Check,
  Copy,
  Download,
  Lock,
  Monitor,
  Pencil,
  Power,
  RotateCw,
  Settings2,
  ShieldAlert,
  X,
} from 'lucide-react';
import { useShell } from '../shell.js';
import { connectionFailureText, placeDevices, sharingStatus } from '../status.js';
import AudioPanel from './AudioPanel.jsx';
import UnreachableWarning from './UnreachableWarning.jsx';

function ErrorBanner() {
  const { error, setError, t } = useShell();
  if (!error) return null;
  return (
    <div className="banner">
      <AlertTriangle size={16} aria-hidden="true" />
      <span className="grow">{t(error)}</span>
      <button type="button" className="icon" aria-label={t('Dismiss error')} onClick={() => setError('')}>
        <X size={14} />
      </button>
    </div>
  );
}

// Why the core program ended when nobody asked it to: its error lines (its own English words,
// shown as text), or that it crashed and whether it is being started again.
function CoreExitNotice() {
  const { state, t } = useShell();
  const exit = state.coreExit && typeof state.coreExit === 'object' ? state.coreExit : {};
  const lines = Array.isArray(exit.lines) ? exit.lines.map(String) : [];
  let text;
  if (exit.kind === 'error') text = t('Sharing stopped: the core program ended with an error (exit code {code}).', { code: exit.code });
  else if (exit.kind === 'crash')
    text = t('The core program stopped unexpectedly (signal {signal}), so it is started again.', { signal: exit.code });
  // Named by the button that tries again: Connect on a client, Start sharing elsewhere.
  else if (exit.kind === 'crashLimit')
    text = t(
      state.mode === 'client'
        ? 'The core program stopped unexpectedly (signal {signal}) too often within a minute, so it is not started again. Connect to try again.'
        : 'The core program stopped unexpectedly (signal {signal}) too often within a minute, so it is not started again. Start sharing to try again.',
      { signal: exit.code },
    );
  else return null;
  return (
    <div className="banner core-exit">
      <AlertTriangle size={16} aria-hidden="true" />
      <div className="grow">
        <strong>{text}</strong>
        {exit.kind === 'error' ? (
          lines.length ? (
            <>
              <p className="muted">{t('The core program reported:')}</p>
              <ul className="core-lines">
                {lines.map((line, i) => (
                  <li key={i}>{line}</li>
                ))}
              </ul>
            </>
          ) : (
            <p className="muted">{t('The core program reported no error of its own; the log may tell more.')}</p>
          )
        ) : null}
      </div>
    </div>
  );
}

// The workspace's alerts: a refused command's message and why the core program ended by itself.
// Their region is always there, so that a notice arriving while the page is open is read out at
// once: a region that comes with its text is not announced by every screen reader. Only what
// was added is read, not a notice that was already there.
function Alerts() {
  return (
    <div role="alert" aria-atomic="false">
      <ErrorBanner />
      <CoreExitNotice />
    </div>
  );
}

// Why the client is not connected, from its latest failed attempt; replaced at each attempt.
function ConnectionFailureNotice() {
  const { state, ready, t } = useShell();
  const text = ready ? connectionFailureText(state) : '';
  if (!text) return null;
  return (
    <div className="notice connection-failure" role="status">
      <AlertTriangle size={16} aria-hidden="true" />
      <div className="grow">
        <strong>{t('Not connected')}</strong>
        <p className="muted">{t(text)}</p>
      </div>
    </div>
  );
}

function RenameForm({ name, close }) {
  const { t, sendCommand } = useShell();
  const [text, setText] = useState(name);
  const input = useRef(null);
  useEffect(() => input.current && input.current.focus(), []);
  const submit = (event) => {
    event.preventDefault();
    sendCommand('name', { value: text.trim() }, (result) => {
      if (!result) close();
    });
  };
  return (
    <form className="inline-form" onSubmit={submit}>
      <input
        ref={input}
        required
        maxLength={255}
        aria-label={t('Computer name')}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <button type="submit" className="icon" aria-label={t('Save computer name')} title={t('Save computer name')}>
        <Check size={14} />
      </button>
      <button type="button" className="icon" aria-label={t('Cancel rename')} title={t('Cancel rename')} onClick={close}>
        <X size={14} />
      </button>
    </form>
  );
}

function ComputerInfo({ status }) {
  const { state, ready, t, sendCommand } = useShell();
  const [renaming, setRenaming] = useState(false);
  // The tick that shows for a moment after the address was copied.
  const [copied, setCopied] = useState(false);
  const copyTimer = useRef(null);
  useEffect(() => () => clearTimeout(copyTimer.current), []);
  // Escape anywhere ends the rename.
  useEffect(() => {
    if (!renaming) return undefined;
    const onKey = (event) => {
      if (event.key === 'Escape') setRenaming(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [renaming]);
  const ip = state.ipAvailable === false ? '' : state.ip || '';
  const markCopied = () => {
    clearTimeout(copyTimer.current);
    setCopied(true);
    copyTimer.current = setTimeout(() => setCopied(false), 1600);
  };
  return (
    <section className="info-row">
      <div className="info-item">
        <span className="caption">{t('This computer')}</span>
        {renaming ? (
          <RenameForm name={state.name || ''} close={() => setRenaming(false)} />
        ) : (
          <div className="info-value">
            <strong>{state.name || t('Loading…')}</strong>
            <button
              type="button"
              className="icon"
              aria-label={t('Edit computer name')}
              title={t(status.canEdit ? 'Edit computer name' : 'Stop sharing to rename this computer')}
              disabled={!status.canEdit}
              onClick={() => setRenaming(true)}
            >
              <Pencil size={14} />
            </button>
          </div>
        )}
      </div>
      <div className="info-item">
        <span className="caption">{t('Local IP')}</span>
        <div className="info-value">
          {/* A configured address whose interface is gone is not this computer's address now. */}
          <strong>{ip || t('No network address')}</strong>
          <button
            type="button"
            className="icon"
            aria-label={t('Copy local IP address')}
            title={t('Copy local IP address')}
            disabled={!ready || !ip}
            onClick={() => sendCommand('copyIp', {}, (result) => !result && markCopied())}
          >
            {copied ? <Check size={14} /> : <Copy size={14} />}
          </button>
          <span className="caption" aria-live="polite">
            {copied ? t('Copied') : ''}
          </span>
        </div>
      </div>
    </section>
  );
}

// The address field's text is the workspace's, so that an unsaved address holds back the start.
function ServerAddress({ status, hostText, setHostText }) {
  const { state, ready, t, sendCommand } = useShell();
  const host = state.host || '';
  const recent = Array.isArray(state.recentHosts) ? state.recentHosts : [];
  const submit = (event) => {
    event.preventDefault();
    sendCommand('host', { value: hostText.trim() });
  };
  return (
    <section className="panel">
      <form className="address-form" onSubmit={submit}>
        <label htmlFor="server-address">{t('Server address')}</label>
        <div className="row">
          <input
            id="server-address"
            className="grow"
            placeholder={t('IP address or hostname of the sharing computer')}
            disabled={!status.canEdit}
            value={hostText}
            onChange={(e) => setHostText(e.target.value)}
          />
          <button type="submit" disabled={!status.canEdit || hostText.trim() === host}>
            {t('Save address')}
          </button>
          <button type="button" className="link" disabled={!ready} onClick={() => sendCommand('configureClient')}>
            {t('Client settings')}
          </button>
        </div>
      </form>
      {recent.length ? (
        <div className="recent">
          <span className="caption">{t('Recent servers')}</span>
          {recent.map((entry) => (
            <button
              key={entry}
              type="button"
              className="chip"
              disabled={!status.canEdit}
              onClick={() => {
                setHostText(entry);
                sendCommand('host', { value: entry });
              }}
            >
              {entry}
            </button>
          ))}
        </div>
      ) : null}
    </section>
  );
}

function LayoutPanel({ status }) {
  const { state, ready, t, sendCommand } = useShell();
  const client = status.client;
  const placed = placeDevices(state.devices, state.clients, state.process === 'Started', state.gridWidth);
  const count = placed.devices.length;
  const role = (device) => (device.local ? (client ? 'Client' : 'Server') : client ? 'Server' : 'Client');
  let caption;
  if (state.externalConfig) caption = t('Using an external configuration file');
  else if (client) caption = state.host ? t('Server: {host}', { host: state.host }) : t('Enter the server address above');
  else
    caption = t(
      count > 1
        ? 'Computer positions follow your saved server configuration.'
        : 'Add a computer in Configure server to start building your workspace.',
    );
  return (
    <section className="panel">
      <div className="panel-head">
        <div>
          <h2>{t(client ? 'Your connection' : 'Computer layout')}</h2>
          <p className="muted">
            {t(client ? 'Connect to the computer sharing its keyboard and mouse.' : 'Set up your computers to match your desk.')}
          </p>
        </div>
        <div className="row">
          {!client ? (
            <button
              type="button"
              className="icon"
              title={t('Export server configuration')}
              aria-label={t('Export server configuration')}
              disabled={!ready}
              onClick={() => sendCommand('export')}
            >
              <Download size={16} />
            </button>
          ) : null}
          <button
            type="button"
            disabled={!ready}
            onClick={() => sendCommand(client ? 'configureClient' : 'configureServer')}
          >
            <Settings2 size={16} aria-hidden="true" />
            {t(client ? 'Configure client' : 'Configure server')}
          </button>
        </div>
      </div>
      {count ? (
        <div
          className="canvas"
          style={{
            gridTemplateColumns: `repeat(${placed.columns}, minmax(160px, 210px))`,
            gridTemplateRows: `repeat(${placed.rows}, 165px)`,
          }}
        >
          {placed.devices.map((device) => (
            <div
              key={`${device.index}-${device.name}`}
              className={`device${device.local ? ' local' : ''}${device.online ? ' online' : ''}`}
              style={{ gridColumn: device.column + 1, gridRow: device.row + 1 }}
            >
              <div className="screen">
                <Monitor size={44} aria-hidden="true" />
                <span className="badge">{t(role(device))}</span>
                {device.online ? (
                  <span className="online-mark" role="img" aria-label={t('Connected')} title={t('Connected')} />
                ) : null}
              </div>
              <strong className="device-name" title={device.name}>
                {device.name}
              </strong>
              <span className="caption">
                {t(device.local ? 'This computer' : device.online ? 'Connected' : 'Not connected')}
              </span>
            </div>
          ))}
        </div>
      ) : (
        <div className="empty">
          <strong>
            {t(!ready ? 'Loading your workspace' : state.externalConfig ? 'External configuration' : 'Choose how you want to connect')}
          </strong>
          <p className="muted">
            {t(
              !ready
                ? 'Reading your desktop configuration…'
                : state.externalConfig
                  ? 'Your layout is managed by the external configuration file. Open Configure server to review it.'
                  : 'Share this computer’s keyboard and mouse, or use another computer.',
            )}
          </p>
        </div>
      )}
      {!client && !state.externalConfig ? (
        <UnreachableWarning computers={state.devices} columns={state.gridWidth} />
      ) : null}
      <p className="caption-line muted">
        {caption}
        {!client && count ? ` · ${t(count === 1 ? '{count} computer' : '{count} computers', { count })}` : null}
      </p>
    </section>
  );
}

function Details({ status }) {
  const { state, ready, t, sendCommand } = useShell();
  const clients = Array.isArray(state.clients) ? state.clients : [];
  let connection;
  if (status.connected)
    connection = status.client
      ? t('Connected to {host}', { host: state.host || '' })
      : t(clients.length === 1 ? '{count} connected computer' : '{count} connected computers', { count: clients.length });
  else if (status.running) connection = t(status.client ? 'Connecting to server' : 'Waiting for computers');
  else connection = t('Ready when you are');
  return (
    <section className="details">
      <div className="panel detail">
        <span className="caption">
          <Monitor size={14} aria-hidden="true" /> {t('Connection')}
        </span>
        <strong>{connection}</strong>
        <p className="muted">{status.connected ? clients.join(', ') : t('Devices connect over your local network.')}</p>
      </div>
      <div className="panel detail">
        <span className="caption">
          <Lock size={14} aria-hidden="true" /> {t('Security')}
        </span>
        <strong>{t(state.tlsEnabled ? 'TLS encryption enabled' : 'TLS encryption disabled')}</strong>
        <p className="muted">
          {t(
            status.connected && state.secure
              ? 'Encrypted connection verified.'
              : state.tlsEnabled
                ? 'Encrypted connections configured.'
                : 'Enable TLS in Settings for secure sharing.',
          )}
        </p>
        <button type="button" className="link" disabled={!ready || !state.tlsEnabled} onClick={() => sendCommand('fingerprint')}>
          {t('View fingerprint')}
        </button>
      </div>
    </section>
  );
}

export default function WorkspaceView({ hostText, setHostText }) {
  const { state, ready, t, sendCommand } = useShell();
  const status = sharingStatus(state, ready);
  const unsavedHost = status.client && !status.running && hostText.trim() !== (state.host || '');
  return (
    <div className="workspace">
      <div className="heading">
        <div>
          {status.connected ? <span className="caption">{t('Your computers, connected')}</span> : null}
          <h1>{t('Workspace')}</h1>
        </div>
        <div className="row">
          <span className={`status${status.connected ? ' on' : ''}`} role="status">
            <span className="dot" aria-hidden="true" />
            {t(status.text)}
          </span>
          <button
            type="button"
            className={status.running ? '' : 'primary'}
            disabled={!status.canToggle || unsavedHost}
            onClick={() => sendCommand(status.running ? 'stop' : 'start')}
          >
            <Power size={16} aria-hidden="true" />
            {t(status.actionLabel)}
          </button>
          <button
            type="button"
            className="icon"
            title={t('Restart sharing')}
            aria-label={t('Restart sharing')}
            disabled={!status.canRestart}
            onClick={() => sendCommand('restart')}
          >
            <RotateCw size={16} />
          </button>
        </div>
      </div>
      <Alerts />
      <ConnectionFailureNotice />
      {ready && state.permission === false ? (
        <div className="notice">
          <ShieldAlert size={18} aria-hidden="true" />
          <div className="grow">
            <strong>{t('Allow accessibility access to start sharing')}</strong>
            <p className="muted">{t('Tolvane needs permission to control the keyboard and mouse on this Mac.')}</p>
          </div>
          <button type="button" onClick={() => sendCommand('permissions')}>
            {t('Open System Settings')}
          </button>
        </div>
      ) : null}
      <div className="segmented" role="group" aria-label={t('Sharing mode')}>
        <button
          type="button"
          aria-pressed={status.server}
          className={status.server ? 'selected' : ''}
          disabled={!status.canEdit}
          onClick={() => sendCommand('mode', { value: 'server' })}
        >
          {t('Share this keyboard & mouse')}
        </button>
        <button
          type="button"
          aria-pressed={status.client}
          className={status.client ? 'selected' : ''}
          disabled={!status.canEdit}
          onClick={() => sendCommand('mode', { value: 'client' })}
        >
          {t('Use another computer')}
        </button>
      </div>
      {ready && state.ip && state.ipAvailable === false ? (
        <div className="notice">
          <AlertTriangle size={16} aria-hidden="true" />
          <span>{t('The configured network address is unavailable. Check your network interface in Settings.')}</span>
        </div>
      ) : null}
      <ComputerInfo status={status} />
      {status.client ? <ServerAddress status={status} hostText={hostText} setHostText={setHostText} /> : null}
      <LayoutPanel status={status} />
      <AudioPanel />
      <Details status={status} />
    </div>
  );
}
