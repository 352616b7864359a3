import { useShell } from '../../shell.js';
import { Choice } from '../controls.jsx';
import { asList } from '../../audio.js';

const MAX_RECIPIENTS = 8;

// The computers the microphone goes to, at most eight, and whether this computer can receive one.
export default function ReceivingComputers({ audio, active, send }) {
  const { t } = useShell();
  const peers = asList(audio.peers);
  const recipients = asList(audio.recipientIds);
  const toggle = (id) =>
    send('audioConfigure', {
      recipientIds: recipients.includes(id) ? recipients.filter((r) => r !== id) : [...recipients, id],
    });
  return (
    <>
      <div className="group">
        <h3>{t('Receiving computers')}</h3>
        {peers.length ? (
          <>
            <p className="muted">{t('Select up to eight computers. Each receiver must approve the connection.')}</p>
            <div className="choices">
              {peers.map((peer) => {
                const chosen = recipients.includes(peer.id);
                return (
                  <Choice
                    key={peer.id}
                    pressed={chosen}
                    disabled={active || (!chosen && recipients.length >= MAX_RECIPIENTS)}
                    onClick={() => toggle(peer.id)}
                  >
                    {peer.name}
                  </Choice>
                );
              })}
            </div>
          </>
        ) : (
          <p className="muted">{t('No verified audio connections. Connect a computer and compare fingerprints.')}</p>
        )}
      </div>
      <div className="group">
        <h3>{t('Virtual microphone')}</h3>
        <p className="muted">
          {t(
            audio.driver && audio.driver.installed
              ? 'Tolvane virtual microphone is installed.'
              : 'Install the Tolvane virtual microphone component on the receiving computer.',
          )}
        </p>
      </div>
    </>
  );
}
