import { useCallback, useEffect, useRef, useState } from 'react';
import { audioErrorText } from './audio.js';
import { publishLevel } from './level.js';
import { EMPTY_STATE } from './state.js';

const UNAVAILABLE = 'The desktop connection is unavailable. Reopen Tolvane to reconnect.';

// The page's side of the channel to the program: the bridge object "workspace" once the web
// channel is up, the last state map it published, and the error text of the page, which a failed
// command sets (an audio command's code as its sentence) and which says so when no state came
// within 8 s. The first state clears that error; later states leave errors alone. The
// microphone's level messages go to the level displays (level.js), not into the state. Results,
// states and levels that arrive after the page went away are ignored.
export function useBridge() {
  const [state, setState] = useState(EMPTY_STATE);
  const [ready, setReady] = useState(false);
  const [error, setError] = useState('');
  const [bridge, setBridge] = useState(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    let cleared = false;
    const unavailable = setTimeout(() => {
      if (mounted.current) setError(UNAVAILABLE);
    }, 8000);
    const transport = window.qt && window.qt.webChannelTransport;
    if (transport && typeof window.QWebChannel === 'function') {
      new window.QWebChannel(transport, (channel) => {
        if (!mounted.current) return;
        const workspace = channel.objects.workspace;
        const read = () => {
          if (!mounted.current) return;
          setState(workspace.state || {});
          setReady(true);
          clearTimeout(unavailable);
          if (!cleared) {
            cleared = true;
            setError('');
          }
        };
        workspace.stateChanged.connect(read);
        if (workspace.inputLevelChanged) {
          workspace.inputLevelChanged.connect((level) => {
            if (mounted.current) publishLevel(level);
          });
        }
        setBridge(workspace);
        read();
      });
    }
    return () => {
      mounted.current = false;
      clearTimeout(unavailable);
    };
  }, []);

  // Sends a command; the callback gets its result, the empty text for success.
  const sendCommand = useCallback(
    (action, args = {}, callback) => {
      if (!bridge) return;
      setError('');
      bridge.command(action, args, (result) => {
        if (!mounted.current) return;
        const text = result || '';
        if (text) setError(action.startsWith('audio') ? audioErrorText(text) : text);
        if (callback) callback(text);
      });
    },
    [bridge],
  );

  return { state, ready, connected: bridge !== null, error, setError, sendCommand };
}
