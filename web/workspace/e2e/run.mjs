// End-to-end tests of the built page in Debian's headless Chromium, with a fake bridge in place
// of the program. Usage: node e2e/run.mjs <built page folder> [screenshot folder]
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(process.argv[2] || path.join(here, '..', 'dist'));
const shots = process.argv[3] ? path.resolve(process.argv[3]) : '';
const ORIGIN = 'http://workspace.test';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

// The fake bridge with the page modules it uses, as one classic script that installs it.
async function bundleFakeBridge() {
  const [bundle] = await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      minify: false,
      target: 'chrome102',
      lib: { entry: path.join(here, 'fake-bridge.js'), formats: ['iife'], name: 'tolvaneFakeBridge' },
    },
  });
  return `${bundle.output[0].code}\ntolvaneFakeBridge.installFakeBridge(window);\n`;
}
const fakeBridge = await bundleFakeBridge();
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const browser = await chromium.launch({
  executablePath,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    // Keyboard scrolling lands at once: a key pressed while an animated scroll still runs can be lost.
    '--disable-smooth-scrolling',
  ],
});

// Each test gets a fresh page on the built files; requests elsewhere are refused.
async function openPage(options = {}) {
  const context = await browser.newContext({ locale: options.locale || 'en-US', viewport: { width: 1200, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort();
    const file = path.join(dist, decodeURIComponent(url.pathname));
    if (!file.startsWith(dist) || !fs.existsSync(file) || fs.statSync(file).isDirectory())
      return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: types[path.extname(file)] || 'application/octet-stream', body: fs.readFileSync(file) });
  });
  if (!options.noBridge) await page.addInitScript({ content: fakeBridge });
  await page.goto(`${ORIGIN}/index.html`);
  return { page, context, errors };
}

const commands = (page) => page.evaluate(() => window.__fake.commands.map((c) => c.action));
const fakeState = (page) => page.evaluate(() => window.__fake.state);
function expect(condition, message) {
  if (!condition) throw new Error(message);
}
async function shot(page, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

// The WCAG 2.1 A and AA rules of axe on the page as it shows now; the violations as readable lines.
// The script is evaluated over the debugging protocol, which the page's content policy allows.
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const violations = await page.evaluate(
    (tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] }).then((r) => r.violations),
    AXE_TAGS,
  );
  return violations.flatMap((v) =>
    v.nodes.map((n) => `${v.id}: ${n.target.join(' ')}: ${n.failureSummary.replace(/\s+/g, ' ')}`),
  );
}

// A state that shows as much of each view as it can: connected computers, a core that ended with
// an error, an update, an audio panel with peers, hints and requests, a hotkey, many log lines.
const RICH_AUDIO = {
  status: 'idle',
  capabilities: { transportReady: true, monitoring: true },
  inputs: [
    { id: 'm1', name: 'Built-in Microphone' },
    { id: 'm2', name: 'USB Microphone' },
  ],
  outputs: [{ id: 'o1', name: 'Built-in Speakers' }],
  sourceId: 'm1',
  mode: 'speakerphone',
  referencePeerId: '',
  referenceDeviceId: 'o1',
  peers: [{ id: 'p1', name: 'laptop', host: '192.168.7.21', fingerprint: 'AB:CD' }],
  recipientIds: ['p1'],
  maxRecipients: 8,
  listening: true,
  discoveryHints: [{ name: 'studio', host: '192.168.7.22', port: 24801, untrusted: true }],
  pendingConsents: [
    { id: 'c1', kind: 'pair', name: 'studio', host: '192.168.7.22', fingerprint: 'EF:01' },
    { id: 'c2', kind: 'reference', name: 'laptop', host: '192.168.7.21', fingerprint: 'AB:CD' },
  ],
  driver: { installed: true },
  permissions: { microphone: 'granted' },
  inputLevel: 0.4,
  error: 'receiverBusy',
};
function richState(theme) {
  return {
    theme,
    process: 'Started',
    connection: 'Listening',
    clients: ['laptop'],
    permission: false,
    ipAvailable: false,
    updateVersion: '1.1.0',
    coreExit: { kind: 'error', code: 3, lines: ['ERROR: cannot listen on port 24800'] },
    logs: Array.from({ length: 200 }, (_, i) => `INFO: line ${i + 1} of the activity log`),
    audio: RICH_AUDIO,
    devices: [
      { name: 'desk', local: true, index: 7 },
      { name: 'laptop', local: false, index: 8 },
    ],
  };
}
// Each scene: the state to publish over the rich one, then what a person does to reach it.
const A11Y_SCENES = [
  ['workspace, sharing this computer', { route: 'workspace' }],
  ['workspace, using another computer', { route: 'workspace', mode: 'client', host: 'server.local', recentHosts: ['server.local', 'old.local'], connection: 'Connected', clients: ['server.local'] }],
  ['workspace, a refused rename', { route: 'workspace', process: 'Stopped', permission: true }, async (page) => {
    await page.getByRole('button', { name: 'Edit computer name' }).click();
    await page.getByRole('textbox', { name: 'Computer name', exact: true }).fill('my desk');
    await page.getByRole('button', { name: 'Save computer name' }).click();
    await page.getByRole('alert').filter({ hasText: 'Use 1–255 letters' }).waitFor();
  }],
  ['audio', { route: 'audio' }],
  ['server: computers', { route: 'server' }, async (page) => {
    await page.getByRole('button', { name: /^laptop/ }).click();
    for (const summary of await page.locator('summary').all()) await summary.click();
  }],
  ['server: hotkeys', { route: 'server' }, async (page) => {
    await page.getByRole('button', { name: 'Hotkeys', exact: true }).click();
    await page.getByRole('button', { name: 'Add hotkey' }).click();
  }],
  ['server: advanced', { route: 'server' }, (page) => page.getByRole('button', { name: 'Advanced', exact: true }).click()],
  ['server: leaving unsaved changes', { route: 'server' }, async (page) => {
    await page.getByRole('textbox', { name: 'New computer name' }).fill('studio');
    await page.getByRole('button', { name: 'Add computer' }).click();
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.getByRole('button', { name: 'Keep editing' }).waitFor();
  }],
  ['client settings', { route: 'client' }],
  ['settings', { route: 'settings' }],
  ['settings: the certificate question', { route: 'settings', process: 'Stopped' }, (page) =>
    page.getByRole('button', { name: 'Regenerate certificate' }).click()],
  ['help', { route: 'help' }],
  ['about', { route: 'about' }],
  ['fingerprint', { route: 'fingerprint' }],
  ['export', { route: 'export' }],
  ['logs', { route: 'logs' }],
];

const tests = {
  async 'start, stop and the status'({ page }) {
    await page.getByRole('button', { name: 'Start sharing', exact: true }).click();
    await page.getByRole('status').filter({ hasText: 'Waiting for computers' }).waitFor();
    await page.getByRole('button', { name: 'Stop', exact: true }).click();
    await page.getByRole('status').filter({ hasText: 'Not running' }).waitFor();
    const sent = await commands(page);
    expect(sent.join(',') === 'start,stop', `commands sent: ${sent}`);
    await shot(page, 'workspace');
  },

  async 'mode, server address and a refused command shown in the banner'({ page }) {
    await page.getByRole('button', { name: 'Use another computer' }).click();
    await page.getByRole('button', { name: 'Connect', exact: true }).waitFor();
    const field = page.getByPlaceholder('IP address or hostname of the sharing computer');
    await field.fill('  server.local  ');
    // An unsaved address must be saved before connecting.
    expect(await page.getByRole('button', { name: 'Connect', exact: true }).isDisabled(), 'Connect enabled with an unsaved address');
    await page.getByRole('button', { name: 'Save address' }).click();
    await page.getByText('Server: server.local').waitFor();
    const state = await fakeState(page);
    expect(state.host === 'server.local' && state.mode === 'client', `host ${state.host}, mode ${state.mode}`);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await page.getByRole('button', { name: 'Stop', exact: true }).waitFor();
    expect(await page.getByRole('button', { name: 'Share this keyboard & mouse' }).isDisabled(), 'mode switch enabled while running');
  },

  async 'a mistyped server address is refused where it is typed, with the rule'({ page }) {
    await page.getByRole('button', { name: 'Use another computer' }).click();
    const field = page.getByPlaceholder('IP address or hostname of the sharing computer');
    await field.fill('no such host!');
    await page.getByRole('button', { name: 'Save address' }).click();
    await page
      .getByRole('alert')
      .filter({ hasText: 'Enter a host name (letters, digits, hyphens and dots) or an IP address, optionally followed by a colon and a port.' })
      .waitFor();
    expect((await fakeState(page)).host === '', 'the mistyped address was saved');
    expect((await page.getByText('no such host!', { exact: true }).count()) === 0, 'the mistyped address is drawn as a computer');
    expect(await page.getByRole('button', { name: 'Connect', exact: true }).isDisabled(), 'Connect enabled without an address');
    await shot(page, 'address-refused');
  },

  async 'a client that is not connected says why, at each attempt, in the user\'s language'({ page }) {
    const notice = () => page.locator('.connection-failure');
    const attempt = (connectionFailure, extra = {}) =>
      page.evaluate(
        (update) => window.__fake.publish(update),
        { mode: 'client', host: 'desk.local', process: 'Started', connection: 'Connecting', connectionFailure, ...extra },
      );
    await attempt('HostNotFound');
    await page.getByRole('status').filter({ hasText: 'Connecting…' }).waitFor();
    await notice().filter({ hasText: 'The server address was not found. Check the name you entered.' }).waitFor();
    await shot(page, 'connection-failure');
    const sentences = {
      Refused: 'The server computer refused the connection. Check that it is sharing.',
      TimedOut: 'The server did not answer in time.',
      Untrusted: 'The server’s certificate is not trusted on this computer.',
      NameRefused: 'The server refused this computer’s name. Add it to the server’s layout, or check the name.',
      ClosedBeforeHandshake: 'The server closed the connection before the handshake finished.',
      SomethingNew: 'The connection failed. The log tells more.',
    };
    for (const [failure, sentence] of Object.entries(sentences)) {
      await attempt(failure);
      await notice().filter({ hasText: sentence }).waitFor();
      expect((await notice().count()) === 1, `${failure}: more than one reason shown`);
    }
    await attempt('ClosedBeforeHandshake', { language: 'zh_CN' });
    await notice().filter({ hasText: '服务器在握手完成前关闭了连接。' }).waitFor();
    await attempt('Untrusted', { language: 'zh_TW' });
    await notice().filter({ hasText: '此電腦不信任伺服器的證書。' }).waitFor();
    // Connected, or no longer running: nothing to explain.
    await attempt('', { language: '', connection: 'Connected' });
    await page.getByRole('status').filter({ hasText: 'Connected' }).waitFor();
    expect((await notice().count()) === 0, 'a reason is shown while connected');
    await attempt('Refused', { process: 'Stopped', connection: 'Disconnected' });
    await page.getByRole('status').filter({ hasText: 'Not running' }).waitFor();
    expect((await notice().count()) === 0, 'a reason is shown while not running');
  },

  async 'rename: a refused name keeps the form open, a valid one closes it'({ page }) {
    await page.getByRole('button', { name: 'Edit computer name' }).click();
    const input = page.getByRole('textbox', { name: 'Computer name', exact: true });
    await input.fill('my desk');
    await page.getByRole('button', { name: 'Save computer name' }).click();
    await page.getByRole('alert').filter({ hasText: 'Use 1–255 letters, numbers, dots, underscores or hyphens.' }).waitFor();
    expect(await input.isVisible(), 'rename form closed after a refusal');
    await input.fill('study');
    await page.getByRole('button', { name: 'Save computer name' }).click();
    await page.getByText('study', { exact: true }).waitFor();
    expect(!(await input.isVisible()), 'rename form still open after success');
  },

  async 'server editor: a refused draft stays, a saved draft reaches the layout'({ page }) {
    await page.getByRole('button', { name: 'Configure server' }).click();
    await page.getByRole('heading', { name: 'Server configuration' }).waitFor();
    const name = page.getByRole('textbox', { name: 'New computer name' });
    await name.fill('Ghost');
    await page.getByRole('button', { name: 'Add computer' }).click();
    await page.getByText('Unsaved changes').waitFor();
    await shot(page, 'layout-editor');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await page.getByRole('alert').filter({ hasText: 'Computer names and aliases must be unique (letter case does not count): Ghost' }).waitFor();
    expect((await fakeState(page)).route === 'server', 'left the editor after a refusal');
    // Correct the draft: rename the new computer, then save.
    await page.getByRole('textbox', { name: 'Computer name', exact: true }).fill('laptop');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await page.getByRole('heading', { name: 'Workspace' }).waitFor();
    await page.getByText('laptop', { exact: true }).waitFor();
    const saved = (await fakeState(page)).configuration.computers.map((c) => `${c.name}@${c.index}`);
    // With no cell chosen the new computer goes beside this one, on its right.
    expect(saved.join(',') === 'desk@7,laptop@8', `saved computers ${saved}`);
  },

  async 'settings: choosing a language switches the whole page'({ page }) {
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('button', { name: '简体中文' }).click();
    await page.getByRole('button', { name: 'Save changes' }).click();
    await page.getByRole('heading', { name: '工作区' }).waitFor();
    expect((await page.evaluate(() => document.documentElement.lang)) === 'zh-CN', 'document language not zh-CN');
    await page.evaluate(() => window.__fake.publish({ language: 'zh_TW' }));
    await page.getByRole('button', { name: '開始共享', exact: true }).waitFor();
    // An empty language follows the system locale.
    await page.evaluate(() => window.__fake.publish({ language: '', systemLocale: 'de_DE' }));
    await page.getByRole('button', { name: 'Start sharing', exact: true }).waitFor();
  },

  async 'network text is shown as text'({ page }) {
    await page.evaluate(() => window.__fake.publish({ route: 'logs', name: '<img src=x onerror=alert(1)>' }));
    await page.getByText('DEBUG: <b>not markup</b>').waitFor();
    expect((await page.locator('pre b').count()) === 0, 'a log line became markup');
    await page.evaluate(() => window.__fake.publish({ route: 'workspace' }));
    await page.getByText('<img src=x onerror=alert(1)>').waitFor();
    expect((await page.locator('img').count()) === 0, 'a computer name became markup');
  },

  async 'full audio panel refreshes once and shows a failed command'({ page }) {
    await page.evaluate(() =>
      window.__fake.publish({
        route: 'audio',
        audio: { capabilities: { transportReady: true }, inputs: [{ id: 'm1', name: 'Built-in' }], sourceId: 'm1' },
      }),
    );
    await page.getByRole('heading', { name: 'Microphone sharing' }).waitFor();
    await page.getByRole('button', { name: 'Start audio sharing' }).click();
    await page
      .getByRole('alert')
      .filter({ hasText: 'Install the Tolvane virtual microphone component on the receiving computer.' })
      .waitFor();
    await shot(page, 'audio-panel');
    const refreshes = (await commands(page)).filter((c) => c === 'audioRefresh').length;
    expect(refreshes === 1, `audioRefresh sent ${refreshes} times`);
  },

  async 'audio peers, hints and requests are text, and an answer names its request kind'({ page }) {
    const markup = '<img src=x onerror=alert(1)>';
    await page.evaluate(
      (name) =>
        window.__fake.publish({
          route: 'audio',
          audio: {
            capabilities: { transportReady: true },
            mode: 'speakerphone',
            peers: [{ id: 'p1', name, host: '192.168.7.21', fingerprint: 'ab' }],
            discoveryHints: [{ name: `${name}-hint`, host: '192.168.7.22', port: 24801, untrusted: true }],
            pendingConsents: [
              { id: 'same-id', kind: 'pair', host: '192.168.7.23', fingerprint: 'cd' },
              { id: 'same-id', kind: 'microphone', name: `${name}-request`, host: '192.168.7.21', fingerprint: 'ab' },
            ],
          },
        }),
      markup,
    );
    await page.getByRole('heading', { name: 'Nearby audio computers' }).waitFor();
    await page.getByText(`${markup}-hint · 192.168.7.22`).waitFor();
    await page.getByText(`${markup}-request`).waitFor();
    expect((await page.locator('img').count()) === 0, 'a peer-chosen name became markup');
    await page.getByRole('heading', { name: 'Paired audio computers' }).waitFor();
    await shot(page, 'audio-peers');
    await page.getByRole('button', { name: 'Forget' }).click();
    const forgotten = await page.evaluate(() =>
      window.__fake.commands.filter((c) => c.action === 'audioForget').map((c) => c.args.id),
    );
    expect(JSON.stringify(forgotten) === '["p1"]', `forgot ${JSON.stringify(forgotten)}`);
    const requests = page.locator('.request');
    expect((await requests.count()) === 2, 'both requests of the same id are shown');
    await requests.nth(1).getByRole('button', { name: 'Allow audio connection' }).click();
    await requests.nth(0).getByRole('button', { name: 'Reject audio connection' }).click();
    const answers = await page.evaluate(() =>
      window.__fake.commands.filter((c) => c.action === 'audioAccept' || c.action === 'audioReject'),
    );
    const shown = JSON.stringify(answers.map((c) => [c.action, c.args.id, c.args.kind]));
    expect(
      shown === JSON.stringify([['audioAccept', 'same-id', 'microphone'], ['audioReject', 'same-id', 'pair']]),
      `answers ${shown}`,
    );
  },

  async 'layout cells are named by the text they show, and the arrow keys move a computer with its options'({ page }) {
    const laptop = {
      name: 'laptop',
      local: false,
      index: 8,
      aliases: ['lap'],
      modifiers: [1, 0, 2, 3, 4, 5, 6],
      corners: [false, true, false, false],
      cornerSize: 7,
      fixes: [true, false, false, false],
      weakX11Focus: true,
    };
    await page.evaluate((computer) => window.__fake.state.configuration.computers.push(computer), laptop);
    await page.getByRole('button', { name: 'Configure server' }).click();
    await page.getByRole('heading', { name: 'Server configuration' }).waitFor();
    // The names the browser gives the cells (its own accessibility tree) against what they show.
    const cdp = await page.context().newCDPSession(page);
    const { root } = await cdp.send('DOM.getDocument');
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '.cell:not(.empty-cell)' });
    for (const nodeId of nodeIds) {
      const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
      const { object } = await cdp.send('DOM.resolveNode', { nodeId });
      const { result } = await cdp.send('Runtime.callFunctionOn', {
        objectId: object.objectId,
        functionDeclaration: 'function () { return this.innerText.replace(/\\s+/g, " ").trim(); }',
        returnByValue: true,
      });
      const name = nodes[0].name.value;
      expect(name === result.value, `a cell named "${name}" shows "${result.value}"`);
    }
    // Tab reaches the cells in order; the arrow keys move the focused one.
    await page.getByRole('button', { name: 'desk This computer', exact: true }).focus();
    await page.keyboard.press('Tab');
    const focused = () => page.evaluate(() => document.activeElement.innerText.replace(/\s+/g, ' ').trim());
    expect((await focused()) === 'laptop Remote', `Tab from desk reached ${await focused()}`);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowLeft');
    await page.getByRole('status').filter({ hasText: 'laptop moved to position 13.' }).waitFor();
    expect((await focused()) === 'laptop Remote', `the focus stayed on ${await focused()}`);
    await page.getByRole('button', { name: 'Save changes' }).click();
    await page.getByRole('heading', { name: 'Workspace' }).waitFor();
    const saved = (await fakeState(page)).configuration.computers;
    const kept = JSON.stringify(saved.find((c) => c.name === 'laptop'));
    expect(kept === JSON.stringify({ ...laptop, index: 12 }), `saved laptop ${kept}`);
  },

  async 'a notice of the core program’s end is read out from a region that was there before'({ page }) {
    const cdp = await page.context().newCDPSession(page);
    // The live region the browser exposes for a node, and its text.
    const exposed = async (selector) => {
      const { root } = await cdp.send('DOM.getDocument');
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
      const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
      const live = (nodes[0].properties || []).find((p) => p.name === 'live');
      return { role: nodes[0].role.value, live: live ? live.value.value : '' };
    };
    const region = await page.locator('[role=alert]').elementHandle();
    expect((await region.innerText()) === '', 'the alert region is not empty before any notice');
    expect(JSON.stringify(await exposed('[role=alert]')) === '{"role":"alert","live":"assertive"}', 'no assertive alert region');
    const notices = [
      [{ kind: 'crash', code: 9 }, 'The core program stopped unexpectedly (signal 9), so it is started again.'],
      [{ kind: 'crashLimit', code: 9 }, 'too often within a minute'],
      [{ kind: 'error', code: 3, lines: ['cannot listen'] }, 'Sharing stopped: the core program ended with an error (exit code 3).'],
    ];
    for (const [coreExit, text] of notices) {
      await page.evaluate((exit) => window.__fake.publish({ coreExit: exit, process: 'Stopped' }), coreExit);
      await page.locator('[role=alert]').filter({ hasText: text }).waitFor();
      // The same element, there since before the notice: its change is what a screen reader reads.
      expect(await region.evaluate((el) => el.isConnected && el.getAttribute('role') === 'alert'), 'the region was replaced');
      expect((await region.innerText()).includes(text), `the region says ${await region.innerText()}`);
    }
  },

  async 'the log can be scrolled with the keyboard'({ page }) {
    const logs = Array.from({ length: 200 }, (_, i) => `INFO: line ${i + 1}`);
    await page.evaluate((lines) => window.__fake.publish({ route: 'logs', logs: lines }), logs);
    await page.getByText('INFO: line 200').waitFor();
    await page.getByRole('textbox', { name: 'Filter logs' }).focus();
    await page.keyboard.press('Tab');
    const log = page.getByRole('region', { name: 'Latest activity' });
    expect(await log.evaluate((el) => el === document.activeElement), 'Tab from the filter does not reach the log');
    const top = () => log.evaluate((el) => el.scrollTop);
    expect((await top()) > 0, 'the log does not start at its end');
    await page.keyboard.press('Home');
    await page.waitForFunction(() => document.querySelector('pre.logs').scrollTop === 0);
    await page.keyboard.press('PageDown');
    await page.waitForFunction(() => document.querySelector('pre.logs').scrollTop > 0);
  },

  async 'axe finds no WCAG 2.1 A or AA violation on any route in either theme'({ page }) {
    const found = [];
    for (const theme of ['light', 'dark']) {
      for (const [scene, change, reach] of A11Y_SCENES) {
        await page.evaluate((state) => {
          window.__fake.state.configuration.computers = [
            { ...window.__fake.state.configuration.computers[0] },
            { name: 'laptop', local: false, index: 8, aliases: ['lap'], modifiers: [0, 1, 2, 3, 4, 5, 6], corners: [true, false, false, false], cornerSize: 4, fixes: [false, true, false, false] },
          ];
          window.__fake.publish(state);
        }, { ...richState(theme), ...change, version: `${theme} ${scene}` });
        // The version in the application bar says that the page has drawn this scene's state.
        await page.locator('header .version').filter({ hasText: `${theme} ${scene}` }).waitFor();
        if (reach) await reach(page);
        for (const line of await axeViolations(page)) found.push(`${theme} ${scene}: ${line}`);
        await shot(page, `a11y-${theme}-${scene.replace(/[^a-z]+/g, '-')}`);
        await page.evaluate(() => window.__fake.publish({ route: 'workspace' }));
      }
    }
    expect(found.length === 0, `axe violations:\n${found.join('\n')}`);
  },

  async 'a share names each recipient and why one is not listening, in every language'({ page }) {
    const markup = '<img src=x onerror=alert(1)>';
    await page.evaluate(
      (name) =>
        window.__fake.publish({
          route: 'audio',
          audio: {
            status: 'sharing',
            sourceStatus: 'sharing',
            capabilities: { transportReady: true },
            inputs: [{ id: 'm1', name: 'Built-in' }],
            sourceId: 'm1',
            peers: [
              { id: 'p1', name: 'Studio' },
              { id: 'p2', name },
            ],
            recipients: [
              { id: 'p1', state: 'listening', reason: '' },
              { id: 'p2', state: 'refused', reason: 'driverNotInstalled' },
            ],
            error: '',
            endReason: '',
          },
        }),
      markup,
    );
    const rows = page.locator('ul.recipients li');
    for (const [language, listening, refused] of [
      ['en', 'Studio: Listening', `${markup}: Refused Install the Tolvane virtual microphone component on the receiving computer.`],
      ['zh_CN', 'Studio：正在收听', `${markup}：已拒绝 请在接收电脑上安装 Tolvane 虚拟麦克风组件。`],
      ['zh_TW', 'Studio：正在收聽', `${markup}：已拒絕 請在接收電腦上安裝 Tolvane 虛擬麥克風元件。`],
    ]) {
      await page.evaluate((tag) => window.__fake.publish({ language: tag }), language);
      await rows.first().filter({ hasText: listening }).waitFor();
      const shown = await rows.allTextContents();
      expect(JSON.stringify(shown) === JSON.stringify([listening, refused]), `${language}: ${JSON.stringify(shown)}`);
      await shot(page, `audio-recipients-${language}`);
    }
    expect((await page.locator('img').count()) === 0, 'a peer-chosen name became markup');
  },

  async 'without a web channel the page says so after eight seconds'({ page }) {
    expect(await page.getByRole('button', { name: 'Settings', exact: true }).isDisabled(), 'Settings enabled without a bridge');
    await page.getByText('The desktop connection is unavailable. Reopen Tolvane to reconnect.').waitFor({ timeout: 12000 });
    const found = await axeViolations(page);
    expect(found.length === 0, `axe violations:\n${found.join('\n')}`);
  },
};
const noBridge = new Set(['without a web channel the page says so after eight seconds']);

let passed = 0;
let failed = 0;
for (const [name, test] of Object.entries(tests)) {
  const opened = await openPage({ noBridge: noBridge.has(name) });
  try {
    if (!noBridge.has(name)) await opened.page.getByRole('heading', { name: 'Workspace' }).waitFor();
    await test(opened);
    expect(opened.errors.length === 0, `page errors: ${opened.errors.join('; ')}`);
    passed++;
    console.log(`ok - ${name}`);
  } catch (error) {
    failed++;
    console.log(`FAIL - ${name}\n  ${String(error.message || error).split('\n').join('\n  ')}`);
  } finally {
    await opened.context.close();
  }
}
await browser.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
