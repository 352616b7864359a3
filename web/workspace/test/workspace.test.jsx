import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, screen } from '@testing-library/react';
import { openOn, settle } from './page.jsx';

const button = (name) => screen.getByRole('button', { name });
// Moves to another route and back by the footer's log button, as a person would.
async function visitLogsAndReturn() {
  fireEvent.click(button('Show logs'));
  await settle();
  fireEvent.click(button('Back to workspace'));
  await settle();
}

beforeEach(() => {
  Element.prototype.scrollIntoView = () => {};
});
afterEach(() => {
  cleanup();
  delete window.__fake;
});

describe('inline rename', () => {
  it('stays open with a refused name, and Escape closes it and clears the message', async () => {
    const fake = await openOn('workspace');
    fireEvent.click(button('Edit computer name'));
    const field = screen.getByRole('textbox', { name: 'Computer name' });
    expect(field.value).toBe('desk');
    fireEvent.change(field, { target: { value: 'my desk' } });
    fireEvent.click(button('Save computer name'));
    await settle();
    expect(fake.commands.at(-1)).toEqual({ action: 'name', args: { value: 'my desk' } });
    expect(screen.getByRole('alert').textContent).toContain('Use 1–255 letters');
    expect(screen.getByRole('textbox', { name: 'Computer name' }).value).toBe('my desk');

    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('textbox', { name: 'Computer name' })).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('');
    // Opened again, it starts from the published name.
    fireEvent.click(button('Edit computer name'));
    expect(screen.getByRole('textbox', { name: 'Computer name' }).value).toBe('desk');
  });
});

describe('edits that outlive a visit to another view', () => {
  it('keep an unsaved server address, which still holds back Connect', async () => {
    await openOn('workspace', (fake) => {
      fake.state.mode = 'client';
      fake.state.host = 'server.local';
    });
    const field = () => screen.getByRole('textbox', { name: 'Server address' });
    fireEvent.change(field(), { target: { value: 'other.local' } });
    expect(button('Connect').disabled).toBe(true);
    await visitLogsAndReturn();
    expect(field().value).toBe('other.local');
    expect(button('Connect').disabled).toBe(true);
  });

  it('keep the log filter', async () => {
    await openOn('logs');
    fireEvent.change(screen.getByRole('textbox', { name: 'Filter logs' }), { target: { value: 'STARTED' } });
    fireEvent.click(button('Back to workspace'));
    await settle();
    fireEvent.click(button('Show logs'));
    await settle();
    expect(screen.getByRole('textbox', { name: 'Filter logs' }).value).toBe('STARTED');
    expect(document.querySelector('pre.logs').textContent).toBe('INFO: started');
  });
});

describe('what the workspace says is true', () => {
  it('says the computers are connected only while they are', async () => {
    const fake = await openOn('workspace');
    expect(screen.queryByText('Your computers, connected')).toBeNull();
    fake.publish({ process: 'Started', connection: 'Connected', clients: ['laptop'] });
    await settle();
    expect(screen.getByText('Your computers, connected')).toBeTruthy();
  });

  it.each([
    ['server', 'Restarting sharing…'],
    ['client', 'Retrying connection…'],
  ])('names the wait before the next try of a %s', async (mode, text) => {
    await openOn('workspace', (fake) => {
      fake.state.mode = mode;
      fake.state.host = 'server.local';
      fake.state.process = 'RetryPending';
    });
    expect(document.querySelector('.heading .status').textContent).toBe(text);
  });

  it('shows no configured address as the local one while its interface is unavailable', async () => {
    const fake = await openOn('workspace', (f) => {
      f.state.ip = '10.9.9.9';
      f.state.ipAvailable = false;
    });
    expect(screen.queryByText('10.9.9.9')).toBeNull();
    expect(screen.getByText('No network address')).toBeTruthy();
    expect(button('Copy local IP address').disabled).toBe(true);
    fake.publish({ ip: '192.168.7.20', ipAvailable: true });
    await settle();
    expect(screen.getByText('192.168.7.20')).toBeTruthy();
  });

  it('says so when the local address was copied', async () => {
    const fake = await openOn('workspace');
    fireEvent.click(button('Copy local IP address'));
    await settle();
    expect(fake.commands.at(-1).action).toBe('copyIp');
    expect(screen.getByText('Copied')).toBeTruthy();
  });
});
