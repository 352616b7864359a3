import { Mic, RefreshCw } from 'lucide-react';
import { useShell } from '../../shell.js';

function Title() {
  const { t } = useShell();
  return (
    <div className="row">
      <Mic size={18} aria-hidden="true" />
      <div>
        <h2>{t('Microphone sharing')}</h2>
        <p className="muted">{t('Share one microphone with your computers over your local network.')}</p>
      </div>
    </div>
  );
}

// The panel's head: its title, and unless the audio feature is missing, the refresh button and,
// in the compact form, the way to the full one.
export default function AudioHeading({ full, unavailable, send }) {
  const { ready, t, sendCommand } = useShell();
  if (unavailable)
    return (
      <div className="panel-head">
        <Title />
      </div>
    );
  return (
    <div className="panel-head">
      <Title />
      <div className="row">
        <button
          type="button"
          className="icon"
          aria-label={t('Refresh audio devices')}
          title={t('Refresh audio devices')}
          disabled={!ready}
          onClick={() => send('audioRefresh')}
        >
          <RefreshCw size={16} />
        </button>
        {!full ? (
          <button type="button" onClick={() => sendCommand('navigate', { page: 'audio' })}>
            {t('Audio settings')}
          </button>
        ) : null}
      </div>
    </div>
  );
}
