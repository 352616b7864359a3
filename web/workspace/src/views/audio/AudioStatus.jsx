import { useShell } from '../../shell.js';
import { audioErrorText } from '../../audio.js';
import { Alert } from '../controls.jsx';

// The status line, the panel's own error or else the program's last audio error, and what keeps
// sharing from working. The full panel says that no microphone is there under its microphone
// choice instead.
export default function AudioStatus({ audio, summary, readiness, panelError, full }) {
  const { t } = useShell();
  const alert = panelError || audioErrorText(audio.error);
  const missing = full && !readiness.inputs.length ? '' : readiness.missing;
  return (
    <>
      <p className="audio-status" role="status">
        {t(summary.text)}
      </p>
      <Alert text={alert ? t(alert) : ''} />
      {missing ? <p className="muted">{t(missing)}</p> : null}
    </>
  );
}
