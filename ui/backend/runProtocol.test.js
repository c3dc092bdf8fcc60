import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ITEM_BATCH_MS, itemBatches, openRun } from './runProtocol.js';

// Channels the shell would send on: `emit` delivers a payload to whoever listens to the kind right now.
function channels(...kinds) {
  const heard = new Map();
  const events = Object.fromEntries(
    kinds.map((kind) => [
      kind,
      (handler) => {
        heard.set(kind, handler);
        return Promise.resolve(() => heard.delete(kind));
      },
    ]),
  );
  return { events, emit: (kind, payload) => heard.get(kind)?.(payload), listening: () => [...heard.keys()].sort() };
}

// A run of a folder's extraction: announced by a start naming its folder, its events carrying `runId`.
function extraction(shell, overrides = {}) {
  const seen = [];
  const cancelRun = vi.fn(() => Promise.resolve(true));
  const run = openRun({
    events: shell.events,
    runIdOf: (payload) => payload.runId,
    announcement: { kind: 'started', matches: (payload) => payload.folder === 'Inbox' },
    onEvent: (kind, payload) => seen.push([kind, payload.n]),
    cancelRun,
    ...overrides,
  });
  return { run, seen, cancelRun };
}

describe('openRun', () => {
  it('holds the events that come before the announcement and replays only those of its own run, in order', async () => {
    const shell = channels('started', 'items', 'progress');
    const onKnown = vi.fn();
    const { run, seen } = extraction(shell, { onKnown });
    await run.ready;
    shell.emit('items', { runId: 'r7', n: 1 });
    shell.emit('items', { runId: 'other', n: 2 });
    shell.emit('progress', { runId: 'r7', n: 3 });
    shell.emit('started', { runId: 'other', folder: 'Sent' });
    expect(seen).toEqual([]);
    expect(run.runId()).toBeNull();

    shell.emit('started', { runId: 'r7', folder: 'Inbox' });
    expect(run.runId()).toBe('r7');
    shell.emit('items', { runId: 'r7', n: 4 });
    shell.emit('items', { runId: 'other', n: 5 });
    // A second start for the same folder is another run's, once this one is known.
    shell.emit('started', { runId: 'r8', folder: 'Inbox' });
    shell.emit('items', { runId: 'r8', n: 6 });
    expect(seen).toEqual([
      ['items', 1],
      ['progress', 3],
      ['items', 4],
    ]);
    // Told once, with the announcement itself: the caller may want more of it than the identifier.
    expect(onKnown.mock.calls).toEqual([['r7', { runId: 'r7', folder: 'Inbox' }]]);
  });

  it('sends a cancel asked before the run is known as soon as it is, and replays nothing of it', async () => {
    const shell = channels('started', 'items');
    const { run, seen, cancelRun } = extraction(shell);
    await run.ready;
    shell.emit('items', { runId: 'r7', n: 1 });
    expect(run.cancel()).toBeNull();
    expect(run.cancel()).toBeNull();
    expect(run.cancelled()).toBe(true);
    expect(cancelRun).not.toHaveBeenCalled();

    shell.emit('started', { runId: 'r7', folder: 'Inbox' });
    shell.emit('items', { runId: 'r7', n: 2 });
    // Asked twice while unknown, the run is cancelled once it is known.
    expect(cancelRun.mock.calls).toEqual([['r7']]);
    expect(seen).toEqual([]);
  });

  it('cancels a run whose identifier is known at once, answering with the command under way', async () => {
    const shell = channels('started', 'items');
    const refused = Promise.reject(new Error('no such run'));
    refused.catch(() => {});
    const { run, cancelRun } = extraction(shell, { runId: 'd1', announcement: null });
    cancelRun.mockReturnValueOnce(refused);
    await run.ready;
    expect(run.cancel()).toBe(refused);
    // Each cancel asked of a known run reaches the shell.
    expect(run.cancel()).not.toBeNull();
    expect(cancelRun.mock.calls).toEqual([['d1'], ['d1']]);
  });

  it('hears only the events whose identifier the caller chose, without waiting for an announcement', async () => {
    const shell = channels('items');
    const { run, seen } = extraction(shell, { runId: 'd1', announcement: null });
    await run.ready;
    shell.emit('items', { runId: 'd0', n: 1 });
    shell.emit('items', { runId: 'd1', n: 2 });
    expect(seen).toEqual([['items', 2]]);
  });

  it('stops listening when the run ends, and no event reaches it after', async () => {
    const shell = channels('started', 'items', 'progress');
    const { run, seen } = extraction(shell);
    await run.ready;
    expect(shell.listening()).toEqual(['items', 'progress', 'started']);
    shell.emit('started', { runId: 'r7', folder: 'Inbox' });
    const ending = run.end();
    shell.emit('items', { runId: 'r7', n: 1 });
    await ending;
    expect(shell.listening()).toEqual([]);
    expect(seen).toEqual([]);
    expect(run.cancel()).toBeNull();
  });
});

describe('itemBatches', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows what arrived once per interval, at its end', () => {
    const shown = [];
    const batches = itemBatches({ show: (items) => shown.push(items) });
    batches.add([1, 2]);
    vi.advanceTimersByTime(ITEM_BATCH_MS / 2);
    batches.add([3]);
    expect(shown).toEqual([]);
    expect(batches.unshown()).toBe(true);
    vi.advanceTimersByTime(ITEM_BATCH_MS / 2);
    expect(shown).toEqual([[1, 2, 3]]);
    expect(batches.unshown()).toBe(false);
    // A quiet spell shows nothing; the next item waits a whole interval again.
    vi.advanceTimersByTime(ITEM_BATCH_MS * 3);
    batches.add([4]);
    vi.advanceTimersByTime(ITEM_BATCH_MS - 1);
    expect(shown).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(shown).toEqual([[1, 2, 3], [1, 2, 3, 4]]);
  });

  it('with leading, shows the first item at once and the rest of the interval at its end', () => {
    const shown = [];
    const batches = itemBatches({ show: (items) => shown.push(items), leading: true });
    batches.add(['a']);
    expect(shown).toEqual([['a']]);
    batches.add(['b']);
    batches.add(['c']);
    expect(batches.unshown()).toBe(true);
    vi.advanceTimersByTime(ITEM_BATCH_MS);
    expect(shown).toEqual([['a'], ['a', 'b', 'c']]);
    // That showing opened an interval of its own: an item in it waits for its end.
    batches.add(['d']);
    expect(shown).toHaveLength(2);
    vi.advanceTimersByTime(ITEM_BATCH_MS);
    expect(shown.at(-1)).toEqual(['a', 'b', 'c', 'd']);
    vi.advanceTimersByTime(ITEM_BATCH_MS);
    batches.add(['e']);
    expect(shown.at(-1)).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it('shows everything at once on a flush, and nothing after a stop', () => {
    const shown = [];
    const batches = itemBatches({ show: (items) => shown.push(items) });
    batches.add([1]);
    batches.flush();
    expect(shown).toEqual([[1]]);
    vi.advanceTimersByTime(ITEM_BATCH_MS);
    expect(shown).toHaveLength(1);
    batches.add([2]);
    batches.stop();
    vi.advanceTimersByTime(ITEM_BATCH_MS);
    expect(shown).toHaveLength(1);
    expect(batches.received()).toEqual([1, 2]);
  });
});
