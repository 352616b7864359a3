import { useState } from 'react';
import { useShell } from '../../shell.js';
import { asList } from '../../audio.js';

const CONTROL_PORT = 24801;

// Whom this computer shares audio with: accepting connections, the paired computers, those found
// nearby, and a connection by address. The address field keeps its text after sending.
export default function AudioConnections({ audio, send }) {
  const { t } = useShell();
  const [address, setAddress] = useState('');
  const peers = asList(audio.peers);
  const hints = asList(audio.discoveryHints);
  return (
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
          send('audioConnect', { host: address.trim(), port: CONTROL_PORT });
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
    </>
  );
}
