import { createContext, useContext } from 'react';

// What every view takes from the page shell: the state map, the error text, the route, the
// translator and the commands.
export const ShellContext = createContext(null);
export const useShell = () => useContext(ShellContext);
