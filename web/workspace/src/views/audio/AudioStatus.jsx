import { useShell } from '../../shell.js';
import { audioErrorText, audioRecipients } from '../../audio.js';
import { Alert } from '../controls.jsx';

// The status line; the panel's own error, the program's last audio error and the reason the audio
// last ended by itself, each sentence once; what keeps sharing from working, unless an error
// already says it; and what each computer asked by this computer's share is doing. The full panel
// says that no microphone is there under its microphone choice instead.
export default function AudioStatus({ audio, summary, readiness, panelError, full }) {
  const { t } = useShell();
  const alerts = [...new Set([panelError, audioErrorText(audio.error), audioErrorText(audio.endReason)])].filter(Boolean);
  const missing = full && !readiness.inputs.length ? '' : readiness.missing;
  const recipients = audioRecipients(audio);
  return (
    <>
      <p className="audio-status" role="status">
        {t(summary.text)}
      </p>
      {alerts.map((alert) => (
        <Alert key={alert} text={t(alert)} />
      ))}
      {missing && !alerts.includes(missing) ? <p className="muted">{t(missing)}</p> : null}
      {recipients.length ? (
        <ul className="recipients" aria-label={t('Receiving computers')}>
          {recipients.map((r) => (
            <li key={r.id}>
              {t('{name}: {state}', { name: r.name, state: t(r.state) })}
              {r.reason ? ` ${t(r.reason)}` : ''}
            </li>
          ))}
        </ul>
      ) : null}
    </>
  );
}
