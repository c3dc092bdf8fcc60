import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { onCloseRequested, SHOW_CLOSE_CONFIRMATION_EVENT } from '../backend/shellCommands.js';
import { installMockBridge } from '../tests/mock-bridge.js';
import { useShellEvent } from './useShellEvent.js';

const EVENT = SHOW_CLOSE_CONFIRMATION_EVENT;
const callNames = (mock) => mock.calls.map((call) => call.name);

// A bridge whose listening starts only when the test says so.
function slowBridge() {
  const bridge = { label: 'main', stops: 0, invoke: () => Promise.resolve(null) };
  bridge.listen = () =>
    new Promise((resolve, reject) => {
      bridge.start = () => resolve(() => bridge.stops++);
      bridge.fail = reject;
    });
  window.__CALYVEX_BRIDGE__ = bridge;
  return bridge;
}

describe('useShellEvent', () => {
  afterEach(() => vi.restoreAllMocks());

  it('hears the event with the latest handler, ends the listening on unmount, and drops an event that comes late', async () => {
    const mock = installMockBridge();
    const seen = [];
    const { rerender, unmount } = renderHook(({ name }) => useShellEvent(onCloseRequested, (m) => seen.push([name, m.payload])), {
      initialProps: { name: 'first' },
    });
    await waitFor(() => expect(mock.listenerCount(EVENT)).toBe(1));
    mock.emit(EVENT, 1);
    rerender({ name: 'second' });
    mock.emit(EVENT, 2);
    expect(seen).toEqual([
      ['first', 1],
      ['second', 2],
    ]);

    unmount();
    // The shell has not heard of the end yet: its next event still arrives, and reaches no handler.
    expect(mock.listenerCount(EVENT)).toBe(1);
    mock.emit(EVENT, 3);
    await waitFor(() => expect(mock.listenerCount(EVENT)).toBe(0));
    expect(seen).toHaveLength(2);
    expect(callNames(mock)).toEqual(['plugin:event|listen', 'plugin:event|unlisten']);
  });

  it('ends a listening that was still being set up when the component went', async () => {
    const bridge = slowBridge();
    const { unmount } = renderHook(() => useShellEvent(onCloseRequested, () => {}));
    unmount();
    bridge.start();
    await waitFor(() => expect(bridge.stops).toBe(1));
  });

  it('writes a failure to listen after its text, and nothing without one', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const silent = slowBridge();
    renderHook(() => useShellEvent(onCloseRequested, () => {}));
    const told = slowBridge();
    renderHook(() => useShellEvent(onCloseRequested, () => {}, 'Failed to listen:'));
    // The silent listening fails first, so its failure has been handled by the time the other one is written.
    silent.fail('no bridge');
    told.fail('no bridge');
    await waitFor(() => expect(errors).toHaveBeenCalled());
    expect(errors.mock.calls).toEqual([['Failed to listen:', 'no bridge']]);
  });
});
