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
