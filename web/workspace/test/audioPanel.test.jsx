import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { openOn, settle } from './page.jsx';

afterEach(() => {
  cleanup();
  delete window.__fake;
});

const idle = {
  status: 'idle',
  sourceId: 'BuiltInMicrophoneDevice',
  inputs: [{ id: 'BuiltInMicrophoneDevice', name: 'MacBook Pro Microphone', virtual: false }],
  capabilities: { transportReady: true, monitoring: true },
  driver: { installed: true },
  error: '',
};

// The program answers a failed command with its code and also publishes it as the audio state's
// "error"; what it publishes later (the share going on by itself, or failing for another reason)
// is what the panel must show.
describe('the audio panel error', () => {
  it.each([
    ['the share goes on by itself', { status: 'sharing', sourceStatus: 'sharing', error: '' }, null],
    ['a later failure', { status: 'idle', error: 'requestRejected' }, 'The receiving computer did not accept the audio connection.'],
  ])('gives way to the state after %s', async (_name, later, shown) => {
    const fake = await openOn('audio', (f) => {
      f.state.audio = { ...idle };
    });
    fireEvent.click(screen.getByRole('button', { name: 'Start audio sharing' }));
    await settle();
    const panel = within(document.querySelector('section.panel.audio'));
    const refusal = 'Install the Tolvane virtual microphone component on the receiving computer.';
    expect(panel.getByText(refusal)).toBeTruthy();

    act(() => fake.publish({ audio: { ...idle, error: 'driverNotInstalled' } }));
    await settle();
    expect(panel.getByText(refusal)).toBeTruthy();

    act(() => fake.publish({ audio: { ...idle, ...later } }));
    await settle();
    expect(panel.queryByText(refusal)).toBeNull();
    if (shown) expect(panel.getByText(shown)).toBeTruthy();
  });
});

// The permission is answered before the start's answer reaches the page: the program has already
// published the share going on, and the late answer is not shown over it.
describe('a late command answer', () => {
  it('is not shown once the program has moved on', async () => {
    const fake = await openOn('audio', (f) => {
      f.state.audio = { ...idle };
    });
    const publish = fake.publish;
    fake.publish = (change) => {
      fake.publish = publish;
      publish({ audio: { ...idle, error: 'driverNotInstalled' } });
      publish({ audio: { ...idle, status: 'sharing', sourceStatus: 'sharing', error: '' } });
      if (change) publish(change);
    };
    fireEvent.click(screen.getByRole('button', { name: 'Start audio sharing' }));
    await settle();
    const panel = within(document.querySelector('section.panel.audio'));
    expect(panel.queryByText('Install the Tolvane virtual microphone component on the receiving computer.')).toBeNull();
    expect(panel.getByText('Audio sharing is active')).toBeTruthy();
  });
});

// The level comes on its own message, many times a second: the meter follows it by itself.
describe('the level meter', () => {
  const meter = () => screen.getByRole('meter', { name: 'Microphone level' });
  const bar = () => meter().querySelector('.meter-bar');

  it('starts from the state and follows the level messages', async () => {
    const fake = await openOn('audio', (f) => {
      f.state.audio = { ...idle, status: 'sharing', sourceStatus: 'sharing', inputLevel: 0.25 };
    });
    expect(bar().style.transform).toBe('scaleX(0.25)');
    expect(meter().getAttribute('aria-valuenow')).toBe('25');
    const published = fake.listeners.length;
    for (const [level, shown, transform] of [
      [0.6, '60', 'scaleX(0.6)'],
      [1.7, '100', 'scaleX(1)'],
      [Number.NaN, '0', 'scaleX(0)'],
      [0.333, '33', 'scaleX(0.333)'],
    ]) {
      act(() => fake.sendLevel(level));
      expect(meter().getAttribute('aria-valuenow')).toBe(shown);
      expect(bar().style.transform).toBe(transform);
    }
    expect(fake.listeners.length).toBe(published);
    // A new state with a new level sets it again (the share's end brings 0).
    act(() => fake.publish({ audio: { ...idle, inputLevel: 0 } }));
    await settle();
    expect(bar().style.transform).toBe('scaleX(0)');
  });

  it('stops following once the panel is gone', async () => {
    const fake = await openOn('audio', (f) => {
      f.state.audio = { ...idle };
    });
    act(() => fake.publish({ route: 'help' }));
    await settle();
    expect(screen.queryByRole('meter')).toBeNull();
    expect(() => act(() => fake.sendLevel(0.5))).not.toThrow();
  });
});
