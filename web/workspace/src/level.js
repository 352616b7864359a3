// The microphone's level as the program sends it on its own message (the bridge's
// inputLevelChanged), many times a second while the microphone is shared or tested. It bypasses
// the page's state: only the level displays that listen redraw, nothing else renders again.
const listeners = new Set();

// Calls the listener with every level that arrives (0 to 1); returns the function that stops it.
export function subscribeLevel(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function publishLevel(level) {
  listeners.forEach((listener) => listener(level));
}
