import { useState } from 'react';
import { useShell } from '../../shell.js';
import { Choice } from '../controls.jsx';
import { asList } from '../../audio.js';

function ConsentRequest({ request, outputs, chosen, choose, send }) {
  const { t } = useShell();
  const needsOutput = request.kind === 'reference' || request.kind === 'microphoneAndReference';
  const sentence =
    request.kind === 'pair'
      ? 'Compare this fingerprint on both computers before approving the audio connection.'
      : request.kind === 'microphoneAndReference'
        ? 'Allow the shared microphone and send everything this computer plays on the chosen speaker output, the sound of every application, to the microphone computer for echo cancellation?'
        : request.kind === 'reference'
          ? 'Everything this computer plays on the chosen speaker output, the sound of every application, will be sent to the microphone computer for echo cancellation.'
          : 'Allow this computer to receive the shared microphone?';
  return (
    <div className="request">
      <strong>{request.name || request.host}</strong>
      <span className="muted">{request.host}</span>
      <p>{t(sentence)}</p>
      {request.fingerprint ? <code className="fingerprint">{request.fingerprint}</code> : null}
      {needsOutput ? (
        <div className="choices" role="group" aria-label={t('Speaker output')}>
          <span className="caption">{t('Speaker output')}</span>
          {outputs.map((device) => (
            <Choice key={device.id} pressed={chosen === device.id} onClick={() => choose(device.id)}>
              {device.name}
            </Choice>
          ))}
        </div>
      ) : null}
      <div className="row">
        <button type="button" onClick={() => send('audioReject', { id: request.id, kind: request.kind })}>
          {t('Reject audio connection')}
        </button>
        <button
          type="button"
          className="primary"
          disabled={needsOutput && !chosen}
          onClick={() =>
            send(
              'audioAccept',
              needsOutput
                ? { id: request.id, kind: request.kind, referenceDeviceId: chosen }
                : { id: request.id, kind: request.kind },
            )
          }
        >
          {t('Allow audio connection')}
        </button>
      </div>
    </div>
  );
}

// The requests waiting for the user, each with the speaker output chosen for it, if any.
export default function ConsentRequests({ audio, outputs, send }) {
  const [requestOutputs, setRequestOutputs] = useState({});
  return asList(audio.pendingConsents).map((request) => {
    // A session id is chosen by the peer and may equal a pairing request's id: the kind
    // tells the two apart, here and in the answer.
    const key = `${request.kind}:${request.id}`;
    return (
      <ConsentRequest
        key={key}
        request={request}
        outputs={outputs}
        chosen={requestOutputs[key] || ''}
        choose={(id) => setRequestOutputs((chosen) => ({ ...chosen, [key]: id }))}
        send={send}
      />
    );
  });
}
