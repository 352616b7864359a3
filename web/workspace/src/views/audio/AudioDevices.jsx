import { useShell } from '../../shell.js';
import { Choice } from '../controls.jsx';
import { asList } from '../../audio.js';

// The microphone, the audio mode and, for a speakerphone, where the echo reference comes from:
// another computer's speakers or one of this computer's outputs. Locked while audio runs.
export default function AudioDevices({ audio, readiness, locked, send }) {
  const { t } = useShell();
  const { inputs, outputs } = readiness;
  const peers = asList(audio.peers);
  return (
    <>
      <div className="group">
        <h3>{t('Microphone input')}</h3>
        {inputs.length ? (
          <div className="choices">
            {inputs.map((device) => (
              <Choice
                key={device.id}
                pressed={audio.sourceId === device.id}
                disabled={locked}
                onClick={() => send('audioConfigure', { sourceId: device.id })}
              >
                {device.name}
              </Choice>
            ))}
          </div>
        ) : (
          <p className="muted">{t('No microphone input is available.')}</p>
        )}
      </div>
      <div className="choices" role="group" aria-label={t('Audio mode')}>
        <span className="caption">{t('Audio mode')}</span>
        {['speakerphone', 'headphones'].map((mode) => (
          <Choice key={mode} pressed={audio.mode === mode} disabled={locked} onClick={() => send('audioConfigure', { mode })}>
            {t(mode === 'speakerphone' ? 'Speakerphone' : 'Headphones')}
          </Choice>
        ))}
      </div>
      {audio.mode === 'speakerphone' ? (
        <div className="group">
          <h3>{t('Speaker reference')}</h3>
          <p className="muted">
            {t(
              'Keep only one computer playing through speakers in this room. Its playback reference is sent to the microphone computer for echo cancellation.',
            )}
          </p>
          <div className="choices" role="group" aria-label={t('Speaker computer')}>
            <Choice
              pressed={!audio.referencePeerId}
              disabled={locked}
              onClick={() => send('audioConfigure', { referencePeerId: '' })}
            >
              {t('This computer')}
            </Choice>
            {peers.map((peer) => (
              <Choice
                key={peer.id}
                pressed={audio.referencePeerId === peer.id}
                disabled={locked}
                onClick={() => send('audioConfigure', { referencePeerId: peer.id, referenceDeviceId: '' })}
              >
                {peer.name}
              </Choice>
            ))}
          </div>
          {!audio.referencePeerId ? (
            <div className="choices" role="group" aria-label={t('Speaker output')}>
              {outputs.map((device) => (
                <Choice
                  key={device.id}
                  pressed={audio.referenceDeviceId === device.id}
                  disabled={locked}
                  onClick={() => send('audioConfigure', { referenceDeviceId: device.id })}
                >
                  {device.name}
                </Choice>
              ))}
            </div>
          ) : null}
        </div>
      ) : null}
    </>
  );
}
