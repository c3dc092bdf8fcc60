import { describe, expect, it } from 'vitest';

import { installMockBridge } from '../tests/mock-bridge.js';
import { invoke, listen, unlisten, windowLabel } from './bridge.js';

describe('bridge', () => {
  it('answers a command with its value and a failure with the shell text', async () => {
    const mock = installMockBridge({
      handlers: { greet: { value: { text: 'hi' } }, pst_explore: { error: 'Failed to read: gone' } },
    });
    await expect(invoke('greet', { name: 'a' })).resolves.toEqual({ text: 'hi' });
    await expect(invoke('pst_explore', { pstFilePath: '/x.ics' })).rejects.toBe('Failed to read: gone');
    await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
    expect(mock.calls.map((c) => [c.name, c.args])).toEqual([
      ['greet', { name: 'a' }],
      ['pst_explore', { pstFilePath: '/x.ics' }],
      ['no_such_command', {}],
    ]);
  });

  it('turns thrown errors and a missing bridge into rejected texts', async () => {
    await expect(invoke('greet')).rejects.toBe('the shell bridge is not available');
    await expect(listen('x', () => {})).rejects.toBe('the shell bridge is not available');
    installMockBridge({ handlers: { boom: () => { throw new Error('exploded'); } } });
    await expect(invoke('boom')).rejects.toBe('exploded');
  });

  it('keeps a deferred call open until the test answers it', async () => {
    const mock = installMockBridge({ handlers: { pst_convert: { defer: true } } });
    let settled = false;
    const answer = invoke('pst_convert', { format: 'PST' }).then((v) => {
      settled = true;
      return v;
    });
    await Promise.resolve();
    expect(settled).toBe(false);
    expect(mock.pending('pst_convert')).toEqual([{ format: 'PST' }]);
    mock.resolve('pst_convert', { Success: true });
    await expect(answer).resolves.toEqual({ Success: true });
    expect(mock.pending()).toEqual([]);
  });

  it('delivers emitted events to listeners until they stop listening', async () => {
    const mock = installMockBridge({ label: 'splashscreen' });
    const seen = [];
    const listening = listen('convert-progress', (message) => seen.push([message.event, message.payload]));
    await listening;
    mock.emit('convert-progress', { current: 1, total: 2 });
    mock.emit('other-event', { ignored: true });
    expect(mock.listenerCount('convert-progress')).toBe(1);
    await unlisten(listening);
    await unlisten(listening);
    mock.emit('convert-progress', { current: 2, total: 2 });
    expect(seen).toEqual([['convert-progress', { current: 1, total: 2 }]]);
    expect(mock.listenerCount('convert-progress')).toBe(0);
    expect(windowLabel()).toBe('splashscreen');
  });
});
