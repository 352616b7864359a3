import { useEffect, useState } from 'react';
import { AlertTriangle, Mic, MicOff, RefreshCw } from 'lucide-react';
import { useShell } from '../shell.js';
import { audioErrorText, audioSummary } from '../audio.js';

const list = (value) => (Array.isArray(value) ? value : []);
const MAX_RECIPIENTS = 8;

function Choice({ pressed, disabled, onClick, children }) {
  return (
    <button
      type="button"
      className={`choice${pressed ? ' selected' : ''}`}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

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

export default function AudioPanel({ full = false }) {
  const { state, ready, t, sendCommand } = useShell();
  const [panelError, setPanelError] = useState('');
  const [address, setAddress] = useState('');
  const [requestOutputs, setRequestOutputs] = useState({});
  const audio = state.audio || {};
  const summary = audioSummary(audio);

  useEffect(() => {
    if (full && ready) sendCommand('audioRefresh');
  }, [full, ready, sendCommand]);

  const send = (action, args = {}) => {
    setPanelError('');
    sendCommand(action, args, (result) => {
      if (result) setPanelError(audioErrorText(result));
    });
  };

  const inputs = list(audio.inputs).filter((d) => !d.virtual);
  const outputs = list(audio.outputs).filter((d) => !d.virtual);
  const peers = list(audio.peers);
  const recipients = list(audio.recipientIds);
  const hints = list(audio.discoveryHints);
  const consents = list(audio.pendingConsents);
  const capabilities = audio.capabilities || {};
  const transportReady = capabilities.transportReady !== false;
  const permission = (audio.permissions || {}).microphone;
  // A permission never asked for is asked for when the microphone is first used: the test and
  // the start stay offered for it.
  const askable = inputs.length > 0 && permission === 'notDetermined';
  const canShare = transportReady || askable;
  // What keeps this computer from sharing its microphone, as far as the program says.
  const missing = [];
  if (!transportReady && !askable) {
    if (!inputs.length) {
      // The full panel says so under its microphone choice.
      if (!full) missing.push('No microphone input is available.');
    } else if (permission && permission !== 'granted') {
      missing.push('Allow microphone access in System Settings.');
    } else {
      missing.push('Audio transfer is not available in this build. You can test the microphone locally.');
    }
  }
  const locked = summary.active || summary.testing;
  const alert = panelError || audioErrorText(audio.error);
  const toggleRecipient = (id) =>
    send('audioConfigure', {
      recipientIds: recipients.includes(id) ? recipients.filter((r) => r !== id) : [...recipients, id],
    });
  // A program without the audio feature publishes an empty audio state (a controller always
  // fills it): the panel then says so instead of offering controls that can only fail.
  const unavailable = ready && Object.keys(audio).length === 0;

  const back = full ? (
    <button type="button" className="link back" onClick={() => sendCommand('navigate', { page: 'workspace' })}>
      {t('‹ Back to workspace')}
    </button>
  ) : null;
  const heading = (
    <div className="row">
      <Mic size={18} aria-hidden="true" />
      <div>
        <h2>{t('Microphone sharing')}</h2>
        <p className="muted">{t('Share one microphone with your computers over your local network.')}</p>
      </div>
    </div>
  );
  if (unavailable) {
    return (
      <section className={`panel audio${full ? ' full' : ''}`}>
        {back}
        <div className="panel-head">{heading}</div>
        <p className="muted" role="status">
          {t(audioErrorText('unavailable'))}
        </p>
      </section>
    );
  }

  return (
    <section className={`panel audio${full ? ' full' : ''}`}>
      {back}
      <div className="panel-head">
        {heading}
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
      <p className="audio-status" role="status">
        {t(summary.text)}
      </p>
      {alert ? (
        <div className="banner" role="alert">
          <AlertTriangle size={16} aria-hidden="true" />
          <span>{t(alert)}</span>
        </div>
      ) : null}
      {missing.map((sentence) => (
        <p className="muted" key={sentence}>
          {t(sentence)}
        </p>
      ))}
      {full ? (
        <>
          <div className="row wrap">
            <button type="button" aria-pressed={Boolean(audio.listening)} onClick={() => send('audioReceive', { enabled: !audio.listening })}>
              {t(audio.listening ? 'Stop accepting audio connections' : 'Allow audio connections')}
            </button>
            {peers.length ? (
              <button type="button" onClick={() => send('audioReceive', { enabled: false })}>
                {t('Disconnect audio computers')}
              </button>
            ) : null}
          </div>
          {peers.length ? (
            <div className="group">
              <h3>{t('Paired audio computers')}</h3>
              {peers.map((peer) => (
                <div className="row" key={peer.id}>
                  <span className="grow">{peer.host ? `${peer.name} · ${peer.host}` : peer.name}</span>
                  <button type="button" onClick={() => send('audioForget', { id: peer.id })}>
                    {t('Forget')}
                  </button>
                </div>
              ))}
            </div>
          ) : null}
          {hints.length ? (
            <div className="group">
              <h3>{t('Nearby audio computers')}</h3>
              <p className="muted">
                {t('Discovery results are unverified. Connect and compare fingerprints before trusting a computer.')}
              </p>
              <div className="row wrap">
                {hints.map((hint) => (
                  <button
                    key={`${hint.host}:${hint.port}`}
                    type="button"
                    onClick={() => send('audioConnect', { host: hint.host, port: hint.port })}
                  >
                    {`${hint.name} · ${hint.host}`}
                  </button>
                ))}
              </div>
            </div>
          ) : null}
          <form
            className="row"
            onSubmit={(event) => {
              event.preventDefault();
              send('audioConnect', { host: address.trim(), port: 24801 });
            }}
          >
            <input
              className="grow"
              aria-label={t('Audio peer address')}
              placeholder={t('Local IP address of the other computer')}
              maxLength={253}
              value={address}
              onChange={(e) => setAddress(e.target.value)}
            />
            <button type="submit" disabled={!address.trim()}>
              {t('Connect audio computer')}
            </button>
          </form>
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
              <Choice
                key={mode}
                pressed={audio.mode === mode}
                disabled={locked}
                onClick={() => send('audioConfigure', { mode })}
              >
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
                        disabled={summary.active || (!chosen && recipients.length >= MAX_RECIPIENTS)}
                        onClick={() => toggleRecipient(peer.id)}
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
      ) : null}
      {summary.testing || (full && (capabilities.monitoring || askable)) ? (
        <button
          type="button"
          disabled={!ready || summary.active || (!summary.testing && !audio.sourceId)}
          onClick={() => send(summary.testing ? 'audioMonitorStop' : 'audioMonitorStart')}
        >
          {t(summary.testing ? 'Stop microphone test' : 'Test microphone level')}
        </button>
      ) : null}
      <div
        className="meter"
        role="meter"
        aria-label={t('Microphone level')}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(summary.level)}
      >
        <div className="meter-bar" style={{ width: `${summary.level}%` }} />
      </div>
      <div className="row wrap">
        <button
          type="button"
          className="primary"
          disabled={!ready || (!summary.active && !canShare)}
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
      {consents.map((request) => {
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
      })}
    </section>
  );
}
