// A stand-in for the program behind the web channel: the object "workspace" with its state map,
// its stateChanged signal and its command method, answering a few commands the way the GUI does.
// Installed into the page's window before the page's own script runs; the tests read
// window.__fake. The browser tests load it bundled into one script (bundleFakeBridge).
import { newComputer } from '../src/draft.js';

export function installFakeBridge(target) {
  const field = (key, label, scope, kind, value, extra = {}) => ({
    key,
    label,
    description: '',
    section: extra.section || 'Application',
    scope,
    kind,
    value,
    default: extra.default !== undefined ? extra.default : value,
    min: extra.min || 0,
    max: extra.max || 0,
    choices: extra.choices || [],
  });
  const fake = {
    commands: [],
    listeners: [],
    levelListeners: [],
    state: {
      route: 'workspace',
      theme: 'dark',
      language: '',
      systemLocale: 'en_US',
      version: '1.0.1',
      name: 'desk',
      host: '',
      ip: '192.168.7.20',
      ipAvailable: true,
      recentHosts: [],
      mode: 'server',
      process: 'Stopped',
      connection: 'Disconnected',
      connectionFailure: '',
      updateVersion: '',
      canStart: true,
      permission: true,
      tlsEnabled: true,
      secure: false,
      clients: [],
      logs: ['INFO: started', 'DEBUG: <b>not markup</b>'],
      gridWidth: 5,
      externalConfig: false,
      fingerprint: 'AB:CD',
      exportPath: '/home/user/.config/tolvane/tolvane-export.conf',
      audio: {},
      devices: [{ name: 'desk', local: true, index: 7 }],
      configuration: {
        columns: 5,
        rows: 3,
        computers: [{ ...newComputer('desk', 7), local: true, weakX11Focus: false }],
        hotkeys: [],
        writable: true,
        needsInitialization: false,
        suggestedClient: '',
        fields: [
          field('server/enableClipboard', 'Share clipboard', 'server', 'toggle', true, { section: 'Clipboard' }),
          field('server/heartbeat', 'Heartbeat interval (ms)', 'server', 'number', 5000, {
            section: 'Connection & compatibility',
            min: 1000,
            max: 30000,
          }),
          field('client/remoteHost', 'Server address', 'client', 'text', '', { section: 'Connection' }),
          field('core/language', 'Interface language', 'settings', 'choice', '', {
            section: 'Language',
            choices: [
              { value: '', label: 'Follow system' },
              { value: 'en', label: 'English' },
              { value: 'zh_CN', label: '简体中文' },
              { value: 'zh_TW', label: '繁體中文' },
            ],
          }),
        ],
      },
    },
  };
  const running = () => fake.state.process !== 'Stopped';
  const devicesOf = (configuration) => configuration.computers.map((c) => ({ name: c.name, local: c.local, index: c.index }));
  const handle = (action, args) => {
    const s = fake.state;
    switch (action) {
      case 'navigate':
        s.route = args.page;
        return '';
      case 'settings':
      case 'help':
      case 'about':
        s.route = action;
        return '';
      case 'configureServer':
        s.route = 'server';
        return '';
      case 'start':
        if (running()) return 'Sharing is already starting or running.';
        s.process = 'Started';
        s.connection = s.mode === 'server' ? 'Listening' : 'Connecting';
        return '';
      case 'stop':
        s.process = 'Stopped';
        s.connection = 'Disconnected';
        s.clients = [];
        return '';
      case 'mode':
        if (running()) return 'Stop sharing before changing mode.';
        s.mode = args.value;
        s.devices =
          s.mode === 'client'
            ? [{ name: s.name, local: true, index: 12 }, ...(s.host ? [{ name: s.host, local: false, index: 11 }] : [])]
            : devicesOf(s.configuration);
        return '';
      case 'name':
        if (running()) return 'Stop sharing before renaming this computer.';
        if (!/^[\w.-]{1,255}$/.test(args.value)) return 'Use 1–255 letters, numbers, dots, underscores or hyphens.';
        s.name = args.value;
        return '';
      case 'host':
        if (running() || s.mode !== 'client') return 'Stop sharing and choose client mode before editing the address.';
        // The program's rule, in short: host names, IPv4 and IPv6 addresses, with a port.
        if (!/^[A-Za-z0-9_.:\[\]-]+(,\s*[A-Za-z0-9_.:\[\]-]+)*$/.test(args.value))
          return 'Enter a host name (letters, digits, hyphens and dots) or an IP address, optionally followed by a colon and a port.';
        s.host = args.value;
        s.devices = [{ name: s.name, local: true, index: 12 }, { name: s.host, local: false, index: 11 }];
        return '';
      case 'saveConfiguration': {
        const draft = args.draft;
        if ((draft.computers || []).some((c) => c.name === 'Ghost'))
          return 'Computer names and aliases must be unique (letter case does not count): Ghost';
        if (args.scope === 'server') {
          s.configuration = { ...s.configuration, computers: draft.computers, hotkeys: draft.hotkeys };
          s.devices = devicesOf(s.configuration);
        }
        if (Object.prototype.hasOwnProperty.call(draft.fields, 'core/language')) s.language = draft.fields['core/language'];
        s.configuration = {
          ...s.configuration,
          fields: s.configuration.fields.map((f) =>
            Object.prototype.hasOwnProperty.call(draft.fields, f.key) ? { ...f, value: draft.fields[f.key] } : f,
          ),
        };
        return '';
      }
      case 'audioStart':
        return 'driverNotInstalled';
      default:
        return '';
    }
  };
  const workspace = {
    get state() {
      return JSON.parse(JSON.stringify(fake.state));
    },
    stateChanged: { connect: (fn) => fake.listeners.push(fn) },
    inputLevelChanged: { connect: (fn) => fake.levelListeners.push(fn) },
    command(action, args, callback) {
      fake.commands.push({ action, args });
      const result = handle(action, args);
      // Like the program, a failed audio command's answer is also the audio state's error.
      if (result && action.startsWith('audio') && Object.keys(fake.state.audio || {}).length > 0)
        fake.state.audio = { ...fake.state.audio, error: result };
      fake.publish();
      setTimeout(() => callback(result), 0);
    },
  };
  // The program's level message: only the level displays follow it.
  fake.sendLevel = (level) => fake.levelListeners.forEach((fn) => fn(level));
  fake.publish = (change) => {
    if (change) Object.assign(fake.state, change);
    fake.listeners.forEach((fn) => fn());
  };
  target.__fake = fake;
  target.qt = { webChannelTransport: {} };
  target.QWebChannel = function QWebChannel(transport, ready) {
    setTimeout(() => ready({ objects: { workspace } }), 0);
  };
  return fake;
}
