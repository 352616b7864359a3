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

const panelText = () => document.querySelector('section.panel.audio').textContent;
const alerts = () => Array.from(document.querySelectorAll('section.panel.audio [role=alert]')).map((a) => a.textContent);

// A share with several recipients goes on while one of them refuses or is lost: the source's page
// names each chosen computer with what it is doing and, for one that is not listening, why.
describe('the recipients of a share', () => {
  const sharing = {
    ...idle,
    status: 'sharing',
    sourceStatus: 'sharing',
    peers: [
      { id: 'a'.repeat(64), name: 'Studio' },
      { id: 'b'.repeat(64), name: 'Kitchen' },
    ],
    recipients: [
      { id: 'a'.repeat(64), state: 'listening', reason: '' },
      { id: 'b'.repeat(64), state: 'refused', reason: 'receiverBusy' },
      { id: 'c'.repeat(64), state: 'lost', reason: 'handshakeFailed' },
      { id: 'd'.repeat(64), state: 'waiting', reason: '' },
    ],
  };
  it.each([
    [
      '',
      [
        'Studio: Listening',
        'Kitchen: Refused The receiving computer is already using another microphone.',
        'cccccccccccc: Not listening The encrypted audio connection could not be verified.',
        'dddddddddddd: Waiting for an answer',
      ],
    ],
    [
      'zh_CN',
      [
        'Studio：正在收听',
        'Kitchen：已拒绝 接收电脑正在使用另一个麦克风。',
        'cccccccccccc：未在收听 无法验证加密音频连接。',
        'dddddddddddd：正在等待回复',
      ],
    ],
    [
      'zh_TW',
      [
        'Studio：正在收聽',
        'Kitchen：已拒絕 接收電腦正在使用另一個麥克風。',
        'cccccccccccc：未在收聽 無法驗證加密音訊連線。',
        'dddddddddddd：正在等待回覆',
      ],
    ],
  ])('are listed with their states in language %j', async (language, rows) => {
    await openOn('audio', (f) => {
      f.state.language = language;
      f.state.audio = sharing;
    });
    const list = document.querySelector('section.panel.audio ul.recipients');
    expect(list).not.toBeNull();
    expect(Array.from(list.querySelectorAll('li')).map((li) => li.textContent)).toEqual(rows);
  });

  it('stay listed after the share ended for the one that refused, and go with the list', async () => {
    const fake = await openOn('audio', (f) => {
      f.state.audio = sharing;
    });
    act(() =>
      fake.publish({
        audio: {
          ...idle,
          peers: sharing.peers,
          error: '',
          endReason: 'receiverBusy',
          recipients: [{ id: 'b'.repeat(64), state: 'refused', reason: 'receiverBusy' }],
        },
      }),
    );
    await settle();
    expect(panelText()).toContain('Kitchen: Refused');
    act(() => fake.publish({ audio: { ...idle, peers: sharing.peers, recipients: [] } }));
    await settle();
    expect(document.querySelector('section.panel.audio ul.recipients')).toBeNull();
  });
});

// What the page says about the microphone permission and about audio that ended by itself.
describe('the audio panel', () => {
  const denied = {
    ...idle,
    capabilities: { transportReady: false, monitoring: false },
    permissions: { microphone: 'denied' },
  };
  const allow = 'Allow microphone access in System Settings.';

  it('says once that the microphone access must be allowed', async () => {
    await openOn('audio', (f) => {
      f.state.audio = { ...denied, error: 'microphonePermissionRequired' };
    });
    expect(panelText().split(allow).length - 1).toBe(1);
  });

  it.each([
    ['', 'Waiting for your answer to the microphone access request.'],
    ['zh_CN', '正在等待您对麦克风访问请求的回复。'],
    ['zh_TW', '正在等待您對麥克風存取要求的回覆。'],
  ])('while the system asks for the permission, says it waits and not that access is missing (%j)', async (language, waiting) => {
    await openOn('audio', (f) => {
      f.state.language = language;
      f.state.audio = {
        ...idle,
        capabilities: { transportReady: false, monitoring: false },
        permissions: { microphone: 'notDetermined' },
        awaitingPermission: true,
      };
    });
    expect(screen.getByRole('status', { name: '' }).textContent).toBe(waiting);
    expect(alerts()).toEqual([]);
    expect(panelText()).not.toContain(allow);
  });

  it.each([
    ['', 'Audio stopped when this computer went to sleep or woke up.'],
    ['zh_CN', '此电脑进入睡眠或唤醒时音频已停止。'],
    ['zh_TW', '此電腦進入睡眠或喚醒時音訊已停止。'],
  ])('keeps why the audio ended while later commands clear the error (%j)', async (language, sentence) => {
    const fake = await openOn('audio', (f) => {
      f.state.language = language;
      f.state.audio = { ...idle, error: 'systemSleep', endReason: 'systemSleep' };
    });
    expect(alerts()).toEqual([sentence]);
    act(() => fake.publish({ audio: { ...idle, error: '', endReason: 'systemSleep' } }));
    await settle();
    expect(alerts()).toEqual([sentence]);
    // A later failure of another kind is shown beside it.
    act(() => fake.publish({ audio: { ...idle, error: 'invalidAddress', endReason: 'systemSleep' } }));
    await settle();
    expect(alerts()).toHaveLength(2);
  });
});

// The other computer answers a dial only by closing the connection, after the command's own empty
// answer: the program then publishes the code, and the person who dialled reads why.
describe('a dial the other computer turns away', () => {
  it.each([
    ['', 'The other computer is not taking requests right now. Try again later.'],
    ['zh_CN', '另一台电脑目前不接受请求。请稍后再试。'],
    ['zh_TW', '另一台電腦目前不接受請求。請稍後再試。'],
  ])('is said on the page (%j)', async (language, sentence) => {
    const fake = await openOn('audio', (f) => {
      f.state.language = language;
      f.state.audio = { ...idle };
    });
    const panel = within(document.querySelector('section.panel.audio'));
    fireEvent.change(panel.getByRole('textbox'), { target: { value: '192.168.1.20' } });
    fireEvent.submit(panel.getByRole('textbox').closest('form'));
    await settle();
    expect(fake.commands.at(-1)).toEqual({ action: 'audioConnect', args: { host: '192.168.1.20', port: 24801 } });
    expect(alerts()).toEqual([]);

    act(() => fake.publish({ audio: { ...idle, error: 'notTakingRequests' } }));
    await settle();
    expect(alerts()).toEqual([sentence]);
  });
});
