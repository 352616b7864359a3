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
