import { Mic, MicOff } from 'lucide-react';
import { useShell } from '../../shell.js';
import LevelMeter from './LevelMeter.jsx';

// The microphone test, the level meter, and starting, stopping and muting the share.
export default function AudioSharing({ audio, summary, readiness, full, send }) {
  const { ready, t } = useShell();
  const capabilities = audio.capabilities || {};
  return (
    <>
      {summary.testing || (full && (capabilities.monitoring || readiness.askable)) ? (
        <button
          type="button"
          disabled={!ready || summary.active || (!summary.testing && !audio.sourceId)}
          onClick={() => send(summary.testing ? 'audioMonitorStop' : 'audioMonitorStart')}
        >
          {t(summary.testing ? 'Stop microphone test' : 'Test microphone level')}
        </button>
      ) : null}
      <LevelMeter percent={summary.level} />
      <div className="row wrap">
        <button
          type="button"
          className="primary"
          disabled={!ready || (!summary.active && !readiness.canShare)}
          onClick={() => send(summary.active ? 'audioStop' : 'audioStart')}
        >
          {summary.active ? <MicOff size={16} aria-hidden="true" /> : <Mic size={16} aria-hidden="true" />}
          {t(summary.active ? 'Stop audio sharing' : 'Start audio sharing')}
        </button>
        {summary.muteOffered ? (
          <button type="button" aria-pressed={Boolean(audio.muted)} onClick={() => send('audioMute', { muted: !audio.muted })}>
            {t(audio.muted ? 'Unmute microphone' : 'Mute microphone')}
          </button>
        ) : null}
      </div>
    </>
  );
}
