import { describe, expect, it } from 'vitest';

import { onDetectItem, onDetectProgress } from './discoveryCommands.js';
import { followRun } from './followRun.js';

// The shell's bridge as far as listening goes; listening to `refused` fails, every other event starts at once.
function bridgeRefusing(refused) {
  const bridge = { label: 'main', live: new Set(), invoke: () => Promise.resolve(null) };
  bridge.listen = (event) => {
    if (event === refused) return Promise.reject(`cannot listen to ${event}`);
    bridge.live.add(event);
    return Promise.resolve(() => bridge.live.delete(event));
  };
  window.__CALYVEX_BRIDGE__ = bridge;
  return bridge;
}

describe('followRun', () => {
  it('rejects with the failure of one listening and leaves none of the others behind', async () => {
    const bridge = bridgeRefusing('detect-item');
    const following = followRun([
      [onDetectProgress, () => {}],
      [onDetectItem, () => {}],
    ]);
    await expect(following.ready).rejects.toBe('cannot listen to detect-item');
    expect([...bridge.live]).toEqual([]);
  });

  it('is ready once every listening has started, and stops them all', async () => {
    const bridge = bridgeRefusing(null);
    const following = followRun([
      [onDetectProgress, () => {}],
      [onDetectItem, () => {}],
    ]);
    await following.ready;
    expect([...bridge.live].sort()).toEqual(['detect-item', 'detect-progress']);
    await following.stop();
    await following.stop();
    expect([...bridge.live]).toEqual([]);
  });
});
