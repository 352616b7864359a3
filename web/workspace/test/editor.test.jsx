import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, screen } from '@testing-library/react';
import { openOn as openPage, settle } from './page.jsx';
import { cellTowards } from '../src/views/ComputersTab.jsx';

const portField = {
  key: 'core/port',
  label: 'Port',
  description: '',
  section: 'Connection',
  scope: 'settings',
  kind: 'number',
  value: 24800,
  default: 24800,
  min: 1,
  max: 65535,
  choices: [],
};

// The page with the fake program behind its channel, opened on a route; the settings hold a port.
const openOn = (route, prepare = () => {}) =>
  openPage(route, (fake) => {
    fake.state.configuration.fields.push(portField);
    prepare(fake);
  });
const button = (name) => screen.getByRole('button', { name });

beforeEach(() => {
  Element.prototype.scrollIntoView = () => {};
});
afterEach(() => {
  cleanup();
  delete window.__fake;
});

describe('configuration editor', () => {
  it('refuses an emptied number field with its label and restores it on reset', async () => {
    await openOn('settings');
    expect(button('Save changes').disabled).toBe(true);
    expect(screen.getByText('All changes saved')).toBeTruthy();
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Port' }), { target: { value: '' } });
    expect(screen.getByRole('alert').textContent).toBe('Port is outside the allowed range.');
    expect(button('Save changes').disabled).toBe(true);
    fireEvent.click(button('Reset'));
    expect(screen.getByRole('spinbutton', { name: 'Port' }).value).toBe('24800');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('sends only its scope fields and goes back to the workspace after a successful save', async () => {
    const fake = await openOn('settings');
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Port' }), { target: { value: '24900' } });
    fireEvent.click(button('Save changes'));
    await settle();
    const saved = fake.commands.find((c) => c.action === 'saveConfiguration');
    expect(saved.args.scope).toBe('settings');
    expect(Object.keys(saved.args.draft.fields).sort()).toEqual(['core/language', 'core/port']);
    expect(saved.args.draft.fields['core/port']).toBe(24900);
    expect(fake.commands.at(-1)).toEqual({ action: 'navigate', args: { page: 'workspace' } });
  });

  it('shows a refusal and keeps the draft', async () => {
    const fake = await openOn('server');
    fireEvent.change(screen.getByRole('textbox', { name: 'New computer name' }), { target: { value: 'Ghost' } });
    fireEvent.click(button('Add computer'));
    fireEvent.click(button('Save changes'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Computer names and aliases must be unique (letter case does not count): Ghost');
    expect(fake.state.route).toBe('server');
    // The layout cell, named by what it shows: the name and "Remote".
    expect(screen.getByRole('button', { name: /^Ghost\s*Remote$/ })).toBeTruthy();
  });

  it('warns before leaving a dirty draft and leaves a clean one at once', async () => {
    const fake = await openOn('server');
    fireEvent.click(button('Cancel'));
    await settle();
    expect(fake.state.route).toBe('workspace');
    cleanup();
    const again = await openOn('server');
    fireEvent.click(button('Advanced'));
    fireEvent.click(screen.getByRole('switch', { name: 'Share clipboard' }));
    fireEvent.click(button('← Workspace'));
    expect(screen.getByText('You have unsaved changes.')).toBeTruthy();
    expect(again.commands.some((c) => c.action === 'navigate')).toBe(false);
    fireEvent.click(button('Discard changes'));
    await settle();
    expect(again.state.route).toBe('workspace');
  });

  it('lets an empty layout be saved at once', async () => {
    await openOn('server', (fake) => {
      fake.state.configuration.needsInitialization = true;
    });
    expect(button('Save changes').disabled).toBe(false);
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
  });
});

describe('moving a computer with the keyboard', () => {
  // laptop (aliases, a protected corner, a fix, weak focus) right of this computer, desk at 7.
  const laptop = {
    name: 'laptop',
    local: false,
    index: 8,
    aliases: ['lap', 'notebook'],
    modifiers: [1, 0, 2, 3, 4, 5, 6],
    corners: [true, false, false, true],
    cornerSize: 12,
    fixes: [false, true, false, false],
    weakX11Focus: true,
  };
  const withLaptop = () => openOn('server', (fake) => fake.state.configuration.computers.push(laptop));
  const cell = (name) => screen.getByRole('button', { name: new RegExp(`^${name}\\s*(Remote|This computer)$`) });
  const press = (key, options = {}) => fireEvent.keyDown(document.activeElement, { key, ...options });

  it.each([
    ['ArrowRight', 7, 8],
    ['ArrowLeft', 7, 6],
    ['ArrowUp', 7, 2],
    ['ArrowDown', 7, 12],
    ['ArrowLeft', 5, -1],
    ['ArrowRight', 9, -1],
    ['ArrowUp', 3, -1],
    ['ArrowDown', 12, -1],
    ['Enter', 7, -1],
  ])('%s from cell %i of a 5 by 3 grid goes to %i', (key, from, to) => {
    expect(cellTowards(key, from, 5, 15)).toBe(to);
  });

  it('moves the focused computer, which keeps its aliases and options and the focus', async () => {
    const fake = await withLaptop();
    cell('laptop').focus();
    press('ArrowDown');
    // The focus follows the computer to its new cell, and the move is told.
    expect(document.activeElement).toBe(cell('laptop'));
    expect(screen.getByText('laptop moved to position 14.')).toBeTruthy();
    expect(button('Empty position 9')).toBeTruthy();
    // Onto this computer: the two change places.
    press('ArrowUp');
    press('ArrowLeft');
    expect(document.activeElement).toBe(cell('laptop'));
    fireEvent.click(button('Save changes'));
    await settle();
    const saved = fake.commands.find((c) => c.action === 'saveConfiguration').args.draft.computers;
    expect(saved).toEqual([
      { ...fake.state.configuration.computers[0], name: 'desk', index: 8 },
      { ...laptop, index: 7 },
    ]);
  });

  it('leaves the layout alone at the grid edge and for an arrow with a modifier', async () => {
    await withLaptop();
    cell('laptop').focus();
    press('ArrowRight', { altKey: true });
    press('ArrowDown', { shiftKey: true });
    press('ArrowUp');
    press('ArrowUp');
    expect(button('Empty position 9')).toBeTruthy();
    expect(screen.getByText('laptop moved to position 4.')).toBeTruthy();
    expect(document.activeElement).toBe(cell('laptop'));
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
  });
});

describe('adding a computer the pointer can reach', () => {
  const savedComputers = (fake) =>
    fake.commands
      .find((c) => c.action === 'saveConfiguration')
      .args.draft.computers.map((c) => `${c.name}@${c.index}`)
      .join(',');
  const addNamed = (name) => {
    fireEvent.change(screen.getByRole('textbox', { name: 'New computer name' }), { target: { value: name } });
    fireEvent.click(button('Add computer'));
  };

  // The core compares names without regard to case and strips these marks from a computer's own
  // name: such a name is refused as it is typed, in the page's language.
  it.each([
    ['', 'New computer name', 'DESK', 'A computer with that name already exists.'],
    ['zh_CN', '新电脑名称', 'Desk', '已存在同名电脑。'],
    ['zh_TW', '新電腦名稱', 'study-', '電腦名稱不能以點、底線或連字號開頭或結尾。'],
  ])('refuses a name that the layout has or that the core would change (language %j, %s)', async (language, field, name, text) => {
    await openOn('server', (fake) => {
      fake.state.language = language;
    });
    const input = screen.getByRole('textbox', { name: field });
    fireEvent.change(input, { target: { value: name } });
    expect(screen.getAllByRole('status').some((s) => s.textContent === text)).toBe(true);
    expect(input.closest('form').querySelector('button[type=submit]').disabled).toBe(true);
  });

  it('puts the computer in the empty cell the user selected', async () => {
    const fake = await openOn('server');
    // desk is at cell 8 of 15 (index 7); the "+" cell right of it is position 9.
    const cell = button('Empty position 14');
    fireEvent.click(cell);
    expect(cell.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('Empty position 9'));
    expect(button('Empty position 14').getAttribute('aria-pressed')).toBe('false');
    addNamed('laptop');
    fireEvent.click(button('Save changes'));
    await settle();
    expect(savedComputers(fake)).toBe('desk@7,laptop@8');
  });

  it('puts it beside this computer when no cell is selected, and a second one on the other side', async () => {
    const fake = await openOn('server');
    addNamed('laptop');
    addNamed('vm');
    expect(screen.queryByText(/The pointer cannot reach/)).toBeNull();
    fireEvent.click(button('Save changes'));
    await settle();
    expect(savedComputers(fake)).toBe('desk@7,laptop@8,vm@6');
  });

  it('warns in the editor and in the workspace about a computer that touches no other', async () => {
    const fake = await openOn('server');
    fireEvent.click(button('Empty position 1'));
    addNamed('laptop');
    const warning = 'The pointer cannot reach laptop: it touches no computer that leads to this one.';
    expect(screen.getByText(new RegExp(warning))).toBeTruthy();
    fireEvent.click(button('Save changes'));
    await settle();
    expect(fake.state.route).toBe('workspace');
    expect(screen.getByText(new RegExp(warning))).toBeTruthy();
  });

  it.each([
    ['zh_CN', '指针无法到达 laptop'],
    ['zh_TW', '指標無法到達 laptop'],
  ])('warns in %s as well', async (language, text) => {
    await openOn('workspace', (fake) => {
      fake.state.language = language;
      fake.state.devices = [
        { name: 'desk', local: true, index: 7 },
        { name: 'laptop', local: false, index: 0 },
      ];
    });
    expect(screen.getByText(new RegExp(text))).toBeTruthy();
  });
});

describe('why the core program ended', () => {
  const ended = (language, coreExit) =>
    openOn('workspace', (fake) => {
      fake.state.language = language;
      fake.state.coreExit = coreExit;
    });
  const hostile = `laptop${String.fromCharCode(0x202e)}<b>x</b>`;

  it.each([
    ['', 'Sharing stopped: the core program ended with an error (exit code 3).', 'The core program reported:'],
    ['zh_CN', '共享已停止：核心程序因错误而结束（退出代码 3）。', '核心程序报告：'],
    ['zh_TW', '共享已停止：核心程式因錯誤而結束（結束代碼 3）。', '核心程式回報：'],
  ])('shows an error exit and the error lines as text (language %j)', async (language, heading, reported) => {
    await ended(language, { kind: 'error', code: 3, lines: ['unknown computer name in switchToScreen', hostile] });
    const notice = screen.getAllByRole('alert').find((a) => a.textContent.includes(heading));
    expect(notice).toBeTruthy();
    expect(notice.textContent).toContain(reported);
    const items = [...notice.querySelectorAll('li')].map((li) => li.textContent);
    expect(items).toEqual(['unknown computer name in switchToScreen', hostile]);
    expect(notice.querySelector('b')).toBeNull();
  });

  it.each([
    ['', 'crash', 'The core program stopped unexpectedly (signal 9), so it is started again.'],
    ['zh_CN', 'crash', '核心程序意外停止（信号 9），正在重新启动。'],
    ['zh_TW', 'crashLimit', '核心程式在一分鐘內意外停止（訊號 9）的次數過多，因此不再重新啟動。請開始共享以重試。'],
    ['', 'crashLimit', 'The core program stopped unexpectedly (signal 9) too often within a minute, so it is not started again. Start sharing to try again.'],
  ])('tells of a crash (language %j, %s)', async (language, kind, text) => {
    await ended(language, { kind, code: 9, lines: [] });
    expect(screen.getAllByRole('alert').some((a) => a.textContent.includes(text))).toBe(true);
  });

  // A client's button that tries again is Connect.
  it.each([
    ['', 'The core program stopped unexpectedly (signal 9) too often within a minute, so it is not started again. Connect to try again.'],
    ['zh_CN', '核心程序在一分钟内意外停止（信号 9）的次数过多，因此不再重新启动。请连接以重试。'],
    ['zh_TW', '核心程式在一分鐘內意外停止（訊號 9）的次數過多，因此不再重新啟動。請連線以重試。'],
  ])('tells a client of too many crashes in its own words (language %j)', async (language, text) => {
    await openOn('workspace', (fake) => {
      fake.state.language = language;
      fake.state.mode = 'client';
      fake.state.coreExit = { kind: 'crashLimit', code: 9, lines: [] };
    });
    expect(screen.getAllByRole('alert').some((a) => a.textContent.includes(text))).toBe(true);
  });

  it('says nothing when the core ended as asked', async () => {
    await ended('', {});
    // The workspace's alert region is there, and empty.
    expect(screen.queryAllByRole('alert').map((a) => a.textContent)).toEqual(['']);
  });
});

describe('hotkey recorder', () => {
  it('records a shortcut, and records Escape without it reaching the page', async () => {
    const fake = await openOn('server');
    // A refused save leaves the program's message on screen.
    fireEvent.change(screen.getByRole('textbox', { name: 'New computer name' }), { target: { value: 'Ghost' } });
    fireEvent.click(button('Add computer'));
    fireEvent.click(button('Save changes'));
    await settle();
    const refusal = 'Computer names and aliases must be unique (letter case does not count): Ghost';
    const alerts = () => screen.queryAllByRole('alert').map((a) => a.textContent);
    expect(alerts()).toEqual([refusal]);

    fireEvent.click(button('Hotkeys'));
    fireEvent.click(button('Add hotkey'));
    const recorders = () => screen.getAllByRole('button', { name: /Not assigned|Press a shortcut…|\+|Escape/ });
    fake.commands.length = 0;
    fireEvent.click(recorders()[0]);
    fireEvent.keyDown(recorders()[0], { key: 'Shift', shiftKey: true });
    expect(recorders()[0].textContent).toBe('Press a shortcut…');
    fireEvent.keyDown(recorders()[0], { key: 'a', ctrlKey: true, shiftKey: true });
    expect(recorders()[0].textContent).toBe('Ctrl + Shift + A');
    expect(fake.commands).toEqual([]);

    fireEvent.click(recorders()[1]);
    fireEvent.keyDown(recorders()[1], { key: 'Escape' });
    expect(recorders()[1].textContent).toBe('Escape');
    expect(alerts()).toEqual([refusal]);
    // Escape elsewhere dismisses the message.
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(alerts()).toEqual([]);
  });
});

describe('editor actions', () => {
  it('asks before clearing history, and holds it back while the draft has changes', async () => {
    const fake = await openOn('client');
    fireEvent.click(button('Clear history'));
    fireEvent.click(button('Keep history'));
    expect(fake.commands.some((c) => c.action === 'clearHistory')).toBe(false);
    fireEvent.click(button('Clear history'));
    fireEvent.click(screen.getAllByRole('button', { name: 'Clear history' }).at(-1));
    await settle();
    expect(fake.commands.at(-1)).toEqual({ action: 'clearHistory', args: {} });

    fireEvent.change(screen.getByRole('textbox', { name: 'Server address' }), { target: { value: 'host' } });
    expect(button('Clear history').disabled).toBe(true);
    expect(screen.getByText('Save or reset your changes before clearing history.')).toBeTruthy();
  });
});

describe('audio panel', () => {
  it('says that audio sharing is unavailable when the program publishes no audio state', async () => {
    await openOn('audio');
    expect(screen.getByRole('status').textContent).toBe('Audio sharing is unavailable in this build.');
    expect(screen.queryByRole('button', { name: 'Start audio sharing' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Allow audio connections' })).toBeNull();
    expect(button('‹ Back to workspace').disabled).toBe(false);
  });

  it('offers its controls as soon as the audio state has content', async () => {
    await openOn('audio', (fake) => {
      fake.state.audio = { capabilities: { transportReady: true } };
    });
    expect(button('Start audio sharing').disabled).toBe(false);
    expect(screen.queryByText('Audio sharing is unavailable in this build.')).toBeNull();
  });

  // The capabilities say what holds; the panel names what is missing and offers only what can work.
  it.each([
    ['no microphone', [], 'granted', 'No microphone input is available.', false],
    ['the permission denied', ['m1'], 'denied', 'Allow microphone access in System Settings.', false],
    ['the permission not yet asked for', ['m1'], 'notDetermined', null, true],
  ])('without %s says so', async (what, inputIds, permission, sentence, offered) => {
    await openOn('workspace', (fake) => {
      fake.state.audio = {
        capabilities: { transportReady: false, monitoring: false, receiverReady: false },
        permissions: { microphone: permission },
        inputs: inputIds.map((id) => ({ id, name: id, virtual: false })),
        sourceId: inputIds[0] || '',
      };
    });
    if (sentence) expect(screen.getByText(sentence)).toBeTruthy();
    expect(screen.queryByText(/not available in this build/)).toBeNull();
    expect(button('Start audio sharing').disabled).toBe(!offered);
  });

  it('shows why a share ended: the recipient refused', async () => {
    await openOn('audio', (fake) => {
      fake.state.audio = {
        capabilities: { transportReady: true, monitoring: true, receiverReady: true },
        status: 'idle',
        sourceStatus: 'idle',
        error: 'driverNotInstalled',
      };
    });
    expect(screen.getByRole('alert').textContent).toBe(
      'Install the Tolvane virtual microphone component on the receiving computer.',
    );
  });
});
