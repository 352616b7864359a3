import { useEffect, useRef, useState } from 'react';
import { Download, FileText, Keyboard, Link, Lock, Monitor, Shield } from 'lucide-react';
import { useShell } from '../shell.js';
import { Alert } from './controls.jsx';

const TITLES = {
  help: 'Getting started',
  about: 'About Tolvane',
  fingerprint: 'Security fingerprint',
  export: 'Export configuration',
  logs: 'Activity log',
};
export const WEBSITE = 'tolvane.app';

const STEPS = [
  [Keyboard, '1. Choose the sharing computer', 'On the computer with your keyboard and mouse, choose “Share this keyboard & mouse”.'],
  [
    Monitor,
    '2. Arrange your computers',
    'Open Configure server. Add the other computers using their exact Tolvane names, then arrange them to match your desk and save.',
  ],
  [
    Link,
    '3. Connect the other computer',
    'Install Tolvane on the other computer, choose “Use another computer”, and enter the sharing computer’s IP address.',
  ],
  [
    Lock,
    '4. Verify and start sharing',
    'Allow the required system permissions. Compare certificate fingerprints before trusting a connection. Move the pointer across a screen edge to switch computers.',
  ],
];

function Export({ path, setPath }) {
  const { t, sendCommand } = useShell();
  const [saved, setSaved] = useState(false);
  return (
    <form
      className="panel"
      onSubmit={(event) => {
        event.preventDefault();
        sendCommand('exportFile', { path }, (result) => setSaved(!result));
      }}
    >
      <div className="row">
        <Download size={18} aria-hidden="true" />
        <h3>{t('Save a server configuration file')}</h3>
      </div>
      <p className="muted">{t('Enter a new absolute file path. Existing files are kept untouched.')}</p>
      <label htmlFor="export-path">{t('File path')}</label>
      <input
        id="export-path"
        required
        value={path}
        onChange={(e) => {
          setPath(e.target.value);
          setSaved(false);
        }}
      />
      <button type="submit" className="primary">
        {t('Save configuration')}
      </button>
      {saved ? <p role="status">{t('Configuration saved.')}</p> : null}
    </form>
  );
}

function Logs({ logFilter, setLogFilter }) {
  const { state, route, t } = useShell();
  const end = useRef(null);
  const lines = (Array.isArray(state.logs) ? state.logs : []).filter((line) =>
    String(line).toLowerCase().includes(logFilter.toLowerCase()),
  );
  const text = lines.join('\n');
  useEffect(() => {
    if (route === 'logs' && !logFilter && end.current && end.current.scrollIntoView) end.current.scrollIntoView({ block: 'end' });
  }, [text, route, logFilter]);
  return (
    <section className="panel">
      <div className="panel-head">
        <div className="row">
          <FileText size={18} aria-hidden="true" />
          <h3 id="latest-activity">{t('Latest activity')}</h3>
        </div>
        <span className="muted">{t('Latest 200 lines')}</span>
      </div>
      <input
        aria-label={t('Filter logs')}
        placeholder={t('Filter logs…')}
        value={logFilter}
        onChange={(e) => setLogFilter(e.target.value)}
      />
      {/* Focusable, so that the keyboard can scroll it. */}
      <pre className="logs" tabIndex={0} role="region" aria-labelledby="latest-activity">
        {lines.length ? text : t('No matching activity yet.')}
        <span ref={end} />
      </pre>
    </section>
  );
}

// The five information pages share one frame; the export path is kept while moving among them.
// The log filter is kept by the shell, so that it survives moving between routes.
export default function InfoPage({ page, logFilter, setLogFilter }) {
  const { state, error, t, sendCommand } = useShell();
  const [path, setPath] = useState(() => state.exportPath || '');
  const fingerprint = state.fingerprint || '';
  return (
    <div className="info-page">
      <button type="button" className="link back" onClick={() => sendCommand('navigate', { page: 'workspace' })}>
        {t('‹ Back to workspace')}
      </button>
      <h1>{t(TITLES[page])}</h1>
      <Alert text={error ? t(error) : ''} />
      {page === 'help'
        ? STEPS.map(([Icon, heading, sentence]) => (
            <section key={heading} className="panel step">
              <Icon size={18} aria-hidden="true" />
              <div>
                <h3>{t(heading)}</h3>
                <p className="muted">{t(sentence)}</p>
              </div>
            </section>
          ))
        : null}
      {page === 'about' ? (
        <section className="panel about">
          <Monitor size={40} aria-hidden="true" />
          <h2>Tolvane</h2>
          <span className="muted">{state.version}</span>
          <p>{t('Share a keyboard and mouse across your computers.')}</p>
          <button type="button" className="link" onClick={() => sendCommand('website')}>
            {`https://${WEBSITE}`}
          </button>
        </section>
      ) : null}
      {page === 'fingerprint' ? (
        <section className="panel">
          <div className="row">
            <Shield size={18} aria-hidden="true" />
            <h3>{t('This computer’s SHA-256 fingerprint')}</h3>
          </div>
          <p className="muted">
            {t('Compare this fingerprint with the one shown on your other computer before trusting the connection.')}
          </p>
          {fingerprint ? (
            <code className="fingerprint">{fingerprint}</code>
          ) : (
            <p>{t('No certificate is available. Enable TLS encryption in Settings.')}</p>
          )}
          <button type="button" disabled={!fingerprint} onClick={() => sendCommand('copyFingerprint')}>
            {t('Copy fingerprint')}
          </button>
        </section>
      ) : null}
      {page === 'export' ? <Export path={path} setPath={setPath} /> : null}
      {page === 'logs' ? <Logs logFilter={logFilter} setLogFilter={setLogFilter} /> : null}
    </div>
  );
}
