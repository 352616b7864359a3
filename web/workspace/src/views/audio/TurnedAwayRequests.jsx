import { useShell } from '../../shell.js';

// Says that pairing requests were turned away: the program lets only a few wait for the user at
// once, so that a flood of requests cannot push out one the user is reading.
export default function TurnedAwayRequests({ audio }) {
  const { t } = useShell();
  const count = Number(audio.turnedAwayRequests) || 0;
  if (count <= 0) return null;
  return (
    <p className="muted" role="status">
      {count === 1
        ? t('A pairing request was turned away because too many were waiting. Ask the other computer to connect again.')
        : t(
            '{count} pairing requests were turned away because too many were waiting. Ask the other computers to connect again.',
            { count },
          )}
    </p>
  );
}
