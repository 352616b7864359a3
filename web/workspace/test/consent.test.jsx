import { cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { openOn } from './page.jsx';

afterEach(() => {
  cleanup();
  delete window.__fake;
});

// The audio page with the given requests waiting for the user.
const openWith = (pendingConsents) =>
  openOn('audio', (fake) => {
    fake.state.audio = {
      pendingConsents,
      outputs: [{ id: 'BuiltInSpeakerDevice', name: 'MacBook Pro Speakers', virtual: false }],
    };
  });

const request = (kind) => ({
  id: `${kind}-0123456789abcdef`,
  peerId: 'a'.repeat(64),
  name: 'aaaaaaaaaaaa',
  host: '192.168.1.20',
  fingerprint: 'a'.repeat(64),
  kind,
  outputId: '',
});

describe('session consent', () => {
  // The speaker reference is everything the chosen output plays, not only the shared voice.
  it.each(['reference', 'microphoneAndReference'])('for %s says that all played sound is sent', async (kind) => {
    await openWith([request(kind)]);
    expect(screen.getByText(/everything this computer plays on the chosen speaker output, the sound of every application/i)).toBeTruthy();
  });

  it('for the microphone alone asks only to receive it', async () => {
    await openWith([request('microphone')]);
    expect(screen.getByText('Allow this computer to receive the shared microphone?')).toBeTruthy();
    expect(screen.queryByText(/every application/)).toBeNull();
  });
});

describe('pairing requests turned away', () => {
  // The program lets only a few requests wait at once; the page says when it turned one away,
  // in every language, next to the requests that wait.
  it.each([
    ['', 1, 'A pairing request was turned away because too many were waiting. Ask the other computer to connect again.'],
    ['', 3, '3 pairing requests were turned away because too many were waiting. Ask the other computers to connect again.'],
    ['zh_CN', 1, '因等待中的请求过多，有一个配对请求未被受理。请让另一台电脑重新连接。'],
    ['zh_CN', 3, '因等待中的请求过多，3 个配对请求未被受理。请让其他电脑重新连接。'],
    ['zh_TW', 1, '因等待中的請求過多，有一個配對請求未被受理。請讓另一台電腦重新連線。'],
    ['zh_TW', 3, '因等待中的請求過多，3 個配對請求未被受理。請讓其他電腦重新連線。'],
  ])('language %j, %i turned away', async (language, count, text) => {
    await openOn('audio', (fake) => {
      fake.state.language = language;
      fake.state.audio = { pendingConsents: [request('pair')], turnedAwayRequests: count, outputs: [] };
    });
    expect(screen.getByText(text).getAttribute('role')).toBe('status');
    expect(screen.getByText(/Compare this fingerprint|比对此指纹|比對此指紋/)).toBeTruthy();
  });

  it('says nothing while none was turned away', async () => {
    await openWith([request('pair')]);
    expect(screen.queryByText(/turned away/)).toBeNull();
  });
});
