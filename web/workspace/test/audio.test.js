import { describe, expect, it } from 'vitest';
import { audioReadiness, audioSummary } from '../src/audio.js';

describe('audio summary', () => {
  it.each([
    ['nothing running', {}, 'Audio sharing is off', { active: false, testing: false, muteOffered: false }],
    ['a test', { status: 'monitoring' }, 'Microphone test is active', { active: false, testing: true }],
    ['a share starting', { sourceStatus: 'starting' }, 'Preparing audio…', { active: true, muteOffered: true }],
    ['a share that runs', { sourceStatus: 'sharing' }, 'Audio sharing is active', { active: true, muteOffered: true }],
    ['a microphone received', { receiverStatus: 'receiving' }, 'Audio sharing is active', { muteOffered: true }],
    // Sending only the speaker reference has no microphone to mute.
    ['only the speaker reference sent', { referenceStatus: 'sharing' }, 'Audio sharing is active', { muteOffered: false }],
    ['the reference starting beside a shared microphone', { referenceStatus: 'starting', sourceStatus: 'sharing' }, 'Audio sharing is active', { muteOffered: true }],
    ['a share that beats a test', { status: 'monitoring', sourceStatus: 'sharing' }, 'Audio sharing is active', { testing: true, active: true }],
    // The system asks the person for the microphone; what waits for the answer has not started.
    ['the permission being asked for', { awaitingPermission: true }, 'Waiting for your answer to the microphone access request.', { active: false, testing: false }],
    ['a share running while a test waits', { awaitingPermission: true, sourceStatus: 'sharing' }, 'Audio sharing is active', { active: true }],
  ])('with %s', (_, audio, text, flags) => {
    const summary = audioSummary(audio);
    expect(summary.text).toBe(text);
    expect(summary).toMatchObject(flags);
  });

  it.each([
    [0.42, 42],
    [1.5, 100],
    [-0.2, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    ['0.5', 0],
    [undefined, 0],
  ])('shows the level %j as %j percent', (inputLevel, level) => {
    expect(audioSummary({ inputLevel }).level).toBe(level);
  });
});

describe('audio readiness', () => {
  const microphone = { id: 'm1', name: 'Built-in Microphone', virtual: false };
  const component = { id: 'v1', name: 'Tolvane Microphone', virtual: true };
  const state = (transportReady, permission, inputs = [microphone, component]) => ({
    capabilities: { transportReady },
    permissions: { microphone: permission },
    inputs,
    outputs: [{ id: 'o1', name: 'Speakers', virtual: false }, { id: 'v2', name: 'Tolvane Audio Bridge', virtual: true }],
  });

  it('never offers the virtual microphone component\'s own devices', () => {
    const { inputs, outputs } = audioReadiness(state(true, 'granted'));
    expect(inputs.map((d) => d.id)).toEqual(['m1']);
    expect(outputs.map((d) => d.id)).toEqual(['o1']);
  });

  it.each([
    ['transport ready', state(true, 'granted'), true, ''],
    // A capability the program leaves out does not hold sharing back.
    ['no capabilities', { inputs: [microphone] }, true, ''],
    ['a permission not yet asked for', state(false, 'notDetermined'), true, ''],
    ['only the component as input', state(false, 'notDetermined', [component]), false, 'No microphone input is available.'],
    ['no input', state(false, 'granted', []), false, 'No microphone input is available.'],
    ['the permission denied', state(false, 'denied'), false, 'Allow microphone access in System Settings.'],
    ['the permission granted but no transport', state(false, 'granted'), false, 'Audio transfer is not available in this build. You can test the microphone locally.'],
  ])('with %s', (_, audio, canShare, missing) => {
    expect(audioReadiness(audio)).toMatchObject({ canShare, missing });
  });

  it('reads a state without lists', () => {
    expect(audioReadiness({ inputs: 'm1', outputs: null })).toMatchObject({ inputs: [], outputs: [], canShare: true });
    expect(audioReadiness(undefined)).toMatchObject({ inputs: [], canShare: true, missing: '' });
  });
});
