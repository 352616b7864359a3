// End-to-end tests of the built page in Debian's headless Chromium, with a fake bridge in place
// of the program. Usage: node e2e/run.mjs <built page folder> [screenshot folder]
import fs from 'node:fs';
import path from 'node:path';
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
    await page.getByRole('alert').filter({ hasText: 'Computer names and aliases must be valid and unique: Ghost' }).waitFor();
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
