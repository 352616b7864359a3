import { useCallback, useEffect, useMemo, useState } from 'react';
import { CircleHelp, FileText, Keyboard, Moon, Monitor, Settings, Sun } from 'lucide-react';
import { chooseLanguage, translate } from './i18n.js';
import { useBridge } from './bridge.js';
import { sharingStatus } from './status.js';
import { ShellContext } from './shell.js';
import WorkspaceView from './views/WorkspaceView.jsx';
import AudioPanel from './views/AudioPanel.jsx';
import ConfigEditor from './views/ConfigEditor.jsx';
import InfoPage from './views/InfoPage.jsx';

const EDITOR_ROUTES = ['server', 'client', 'settings'];
const INFO_ROUTES = ['help', 'about', 'fingerprint', 'export', 'logs'];

function initialTag() {
  const languages = navigator.languages;
  return chooseLanguage((languages && languages[0]) || navigator.language, '');
}

export default function App() {
  const { state, ready, connected, error, setError, sendCommand } = useBridge();
  const [route, setRoute] = useState('workspace');
  const [saving, setSaving] = useState(false);
  // Two edits outlive a visit to their view: the server address being typed (reset whenever the
  // program's address changes) and the log filter.
  const [hostText, setHostText] = useState('');
  const [logFilter, setLogFilter] = useState('');
  const [tag, setTag] = useState(initialTag);

  useEffect(() => {
    if (state.route) setRoute(state.route);
  }, [state.route]);

  useEffect(() => {
    setHostText(state.host || '');
  }, [state.host]);

  useEffect(() => {
    if (state.language !== undefined) setTag(chooseLanguage(state.language, state.systemLocale));
  }, [state.language, state.systemLocale]);

  useEffect(() => {
    document.documentElement.lang = tag;
    document.documentElement.dir = 'ltr';
  }, [tag]);

  const theme = state.theme === 'light' ? 'light' : 'dark';
  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  const t = useCallback((text, params) => translate(tag, text, params), [tag]);

  const saveDraft = useCallback(
    (scope, draft) => {
      if (!connected) return;
      setSaving(true);
      sendCommand('saveConfiguration', { scope, draft }, (result) => {
        setSaving(false);
        if (!result) sendCommand('navigate', { page: 'workspace' });
      });
    },
    [connected, sendCommand],
  );

  useEffect(() => {
    const onKey = (event) => {
      if (event.key === 'Escape') setError('');
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [setError]);

  const shell = useMemo(
    () => ({ state, ready, error, setError, route, saving, saveDraft, sendCommand, t, tag }),
    [state, ready, error, setError, route, saving, saveDraft, sendCommand, t, tag],
  );

  const status = sharingStatus(state, ready);
  const inEditor = EDITOR_ROUTES.includes(route);
  const frameEnabled = ready && !inEditor;

  let view = null;
  if (route === 'workspace') view = <WorkspaceView hostText={hostText} setHostText={setHostText} />;
  else if (route === 'audio') view = <AudioPanel full />;
  else if (inEditor) view = state.configuration ? <ConfigEditor key={route} scope={route} /> : null;
  else if (INFO_ROUTES.includes(route)) view = <InfoPage page={route} logFilter={logFilter} setLogFilter={setLogFilter} />;

  return (
    <ShellContext.Provider value={shell}>
      <div className="app">
        <header className="appbar">
          <div className="brand">
            <span className="brand-mark" aria-hidden="true">
              <Monitor size={18} />
              <Monitor size={18} />
            </span>
            <span>Tolvane</span>
            <button
              type="button"
              className="version"
              title={t('About Tolvane')}
              disabled={!(ready && route === 'workspace')}
              onClick={() => sendCommand('about')}
            >
              {state.version || ''}
            </button>
          </div>
          <button type="button" className="ghost" disabled={!frameEnabled} onClick={() => sendCommand('settings')}>
            <Settings size={16} aria-hidden="true" />
            {t('Settings')}
          </button>
        </header>
        <main className="view">{view}</main>
        <footer className="footer">
          <div className="footer-side">
            <button
              type="button"
              className="icon"
              title={t(theme === 'dark' ? 'Switch to light mode' : 'Switch to dark mode')}
              aria-label={t(theme === 'dark' ? 'Switch to light mode' : 'Switch to dark mode')}
              disabled={!ready}
              onClick={() => sendCommand('theme', { value: theme === 'dark' ? 'light' : 'dark' })}
            >
              {theme === 'dark' ? <Sun size={16} /> : <Moon size={16} />}
            </button>
            <span className="footer-note">
              <Keyboard size={16} aria-hidden="true" />
              {t(status.connected ? 'Sharing keyboard, mouse & clipboard' : 'Keyboard, mouse & clipboard sharing')}
            </span>
          </div>
          <div className="footer-side">
            {state.updateVersion ? (
              <button type="button" className="ghost" onClick={() => sendCommand('update')}>
                {t('Update available:')} {state.updateVersion}
              </button>
            ) : null}
            <button
              type="button"
              className="ghost"
              disabled={!frameEnabled}
              onClick={() => sendCommand('navigate', { page: route === 'logs' ? 'workspace' : 'logs' })}
            >
              <FileText size={16} aria-hidden="true" />
              {t(route === 'logs' ? 'Back to workspace' : 'Show logs')}
            </button>
            <button type="button" className="ghost" disabled={!frameEnabled} onClick={() => sendCommand('help')}>
              <CircleHelp size={16} aria-hidden="true" />
              {t('Help')}
            </button>
          </div>
        </footer>
      </div>
    </ShellContext.Provider>
  );
}
