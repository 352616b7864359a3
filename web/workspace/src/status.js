// What the workspace view derives from the state map.

export function sharingStatus(state, ready) {
  const process = state.process;
  const server = state.mode === 'server';
  const client = state.mode === 'client';
  const clients = Array.isArray(state.clients) ? state.clients : [];
  const running = process === 'Starting' || process === 'Started' || process === 'RetryPending';
  const connected =
    ready && process === 'Started' && (server ? clients.length > 0 : state.connection === 'Connected');
  let text;
  if (!ready) text = 'Loading desktop connection';
  else if (process === 'Starting') text = 'Starting…';
  else if (process === 'Stopping') text = 'Stopping…';
  // A server's core that ended is started again; only a client retries a connection.
  else if (process === 'RetryPending') text = server ? 'Restarting sharing…' : 'Retrying connection…';
  else if (connected) text = 'Connected';
  else if (process === 'Started') text = server ? 'Waiting for computers' : 'Connecting…';
  else text = 'Not running';
  return {
    running,
    connected,
    text,
    server,
    client,
    canRestart: ready && process === 'Started' && state.permission === true,
    actionLabel: running ? 'Stop' : client ? 'Connect' : 'Start sharing',
    canToggle:
      ready && process !== 'Stopping' && (running || (state.canStart === true && state.permission === true)),
    canEdit: ready && !running && process !== 'Stopping',
  };
}

// Why a client is not connected, from the reason of its latest failed attempt ("connectionFailure"),
// as an English text for the catalogues; empty when there is nothing to tell.
const failureTexts = {
  HostNotFound: 'The server address was not found. Check the name you entered.',
  Refused: 'The server computer refused the connection. Check that it is sharing.',
  Unreachable: 'The server address cannot be reached from this network.',
  TimedOut: 'The server did not answer in time.',
  Untrusted: 'The server’s certificate is not trusted on this computer.',
  SecureFailed: 'A secure connection with the server could not be set up.',
  ClosedBeforeHandshake: 'The server closed the connection before the handshake finished.',
  NameRefused: 'The server refused this computer’s name. Add it to the server’s layout, or check the name.',
  AlreadyConnected: 'A computer with this name is already connected to the server.',
  IncompatibleVersion: 'The server runs a version that cannot work with this one.',
  ProtocolError: 'The server sent something this computer could not understand.',
  Other: 'The connection failed. The log tells more.',
};

export function connectionFailureText(state) {
  const status = sharingStatus(state, true);
  if (!status.client || !status.running || status.connected) return '';
  const key = typeof state.connectionFailure === 'string' ? state.connectionFailure : '';
  if (!key) return '';
  return Object.prototype.hasOwnProperty.call(failureTexts, key) ? failureTexts[key] : failureTexts.Other;
}

export function placeDevices(devices, clients, started, gridWidth) {
  const list = Array.isArray(devices) ? devices : [];
  if (list.length === 0) return { devices: [], columns: 1, rows: 1 };
  const width = Number(gridWidth) > 0 ? Number(gridWidth) : 5;
  const online = new Set(Array.isArray(clients) ? clients : []);
  const placed = list.map((device) => {
    const index = Number(device.index) || 0;
    return { ...device, column: index % width, row: Math.floor(index / width) };
  });
  const minColumn = Math.min(...placed.map((d) => d.column));
  const minRow = Math.min(...placed.map((d) => d.row));
  for (const d of placed) {
    d.column -= minColumn;
    d.row -= minRow;
    d.online = Boolean(started) && online.has(d.name);
  }
  return {
    devices: placed,
    columns: Math.max(1, ...placed.map((d) => d.column + 1)),
    rows: Math.max(1, ...placed.map((d) => d.row + 1)),
  };
}
