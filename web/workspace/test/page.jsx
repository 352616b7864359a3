import { act, render } from '@testing-library/react';
import { installFakeBridge } from '../e2e/fake-bridge.js';
import App from '../src/App.jsx';

// Lets the fake's channel come up and the page's answers and states arrive.
export const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 5)));

// The page with the fake program behind its channel, opened on a route; prepare gets the fake
// before the page reads its first state.
export async function openOn(route, prepare = () => {}) {
  const fake = installFakeBridge(window);
  fake.state.route = route;
  prepare(fake);
  render(<App />);
  await settle();
  return fake;
}
