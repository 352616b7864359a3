import { useEffect, useRef, useState } from 'react';
import { useShell } from '../shell.js';
import { audioErrorText, audioReadiness, audioSummary } from '../audio.js';
import AudioHeading from './audio/AudioHeading.jsx';
import AudioStatus from './audio/AudioStatus.jsx';
import AudioConnections from './audio/AudioConnections.jsx';
import AudioDevices from './audio/AudioDevices.jsx';
import ReceivingComputers from './audio/ReceivingComputers.jsx';
import AudioSharing from './audio/AudioSharing.jsx';
import ConsentRequests from './audio/ConsentRequests.jsx';
import TurnedAwayRequests from './audio/TurnedAwayRequests.jsx';

// The microphone sharing panel: compact inside the workspace, full on its own route. Its sections
// send their commands through `send`, whose failure the panel shows as its own error until the
// next command or the program's next audio error.
export default function AudioPanel({ full = false }) {
  const { state, ready, t, sendCommand } = useShell();
  const [panelError, setPanelError] = useState('');
  const audio = state.audio || {};

  useEffect(() => {
    if (full && ready) sendCommand('audioRefresh');
  }, [full, ready, sendCommand]);

  // What the program publishes after a command's answer replaces that answer: a share that goes
  // on by itself once the microphone permission is answered, or one that fails later for another
  // reason, must not stay hidden behind the first answer. The answer can also arrive after the
  // program has moved on (the permission answered at once): then it is stale and not shown.
  const audioError = audio.error;
  const latest = useRef(audio);
  latest.current = audio;
  useEffect(() => setPanelError(''), [audioError]);

  const send = (action, args = {}) => {
    setPanelError('');
    sendCommand(action, args, (result) => {
      // The program publishes every answer as the audio state's error too; an empty audio state
      // is a program without the feature, whose answers are shown as they come.
      const published = latest.current;
      const stale = Object.keys(published).length > 0 && published.error !== result;
      if (result && !stale) setPanelError(audioErrorText(result));
    });
  };

  // A program without the audio feature publishes an empty audio state (a controller always
  // fills it): the panel then says so instead of offering controls that can only fail.
  const unavailable = ready && Object.keys(audio).length === 0;
  const summary = audioSummary(audio);
  const readiness = audioReadiness(audio);
  const common = { audio, send };

  return (
    <section className={`panel audio${full ? ' full' : ''}`}>
      {full ? (
        <button type="button" className="link back" onClick={() => sendCommand('navigate', { page: 'workspace' })}>
          {t('‹ Back to workspace')}
        </button>
      ) : null}
      <AudioHeading full={full} unavailable={unavailable} send={send} />
      {unavailable ? (
        <p className="muted" role="status">
          {t(audioErrorText('unavailable'))}
        </p>
      ) : (
        <>
          <AudioStatus audio={audio} summary={summary} readiness={readiness} panelError={panelError} full={full} />
          {full ? (
            <>
              <AudioConnections {...common} />
              <AudioDevices {...common} readiness={readiness} locked={summary.active || summary.testing} />
              <ReceivingComputers {...common} active={summary.active} />
            </>
          ) : null}
          <AudioSharing {...common} summary={summary} readiness={readiness} full={full} />
          <ConsentRequests {...common} outputs={readiness.outputs} />
          <TurnedAwayRequests audio={audio} />
        </>
      )}
    </section>
  );
}
