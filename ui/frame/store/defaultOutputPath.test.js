import { afterEach, describe, expect, it, vi } from 'vitest';

import { getDefaultOutputPath } from './defaultOutputPath.js';

// A stand-in for the shell's bridge that answers the three commands and records the calls.
function fakeBridge(answers) {
  const calls = [];
  window.__CALYVEX_BRIDGE__ = {
    label: 'main',
    invoke(name, args) {
      calls.push([name, args]);
      const answer = answers[name];
      return answer instanceof Error ? Promise.reject(answer.message) : Promise.resolve(answer);
    },
    listen: () => Promise.resolve(() => {}),
  };
  return calls;
}

describe('getDefaultOutputPath', () => {
  afterEach(() => {
    delete window.__CALYVEX_BRIDGE__;
    vi.restoreAllMocks();
  });

  it('creates the missing folder on the desktop and answers its path', async () => {
    const calls = fakeBridge({ 'plugin:path|resolve_directory': '/home/u/Desktop', 'plugin:fs|exists': false });
    expect(await getDefaultOutputPath()).toBe('/home/u/Desktop/ics-export');
    expect(calls).toEqual([
      ['plugin:path|resolve_directory', { directory: 18 }],
      ['plugin:fs|exists', { path: '/home/u/Desktop/ics-export' }],
      ['plugin:fs|mkdir', { path: '/home/u/Desktop/ics-export', options: { recursive: true } }],
    ]);
  });

  it('creates nothing when something of that name exists', async () => {
    const calls = fakeBridge({ 'plugin:path|resolve_directory': '/home/u/Desktop', 'plugin:fs|exists': true });
    expect(await getDefaultOutputPath()).toBe('/home/u/Desktop/ics-export');
    expect(calls.map(([name]) => name)).not.toContain('plugin:fs|mkdir');
  });

  it('answers the path all the same when the folder cannot be created', async () => {
    fakeBridge({
      'plugin:path|resolve_directory': '/home/u/Desktop',
      'plugin:fs|exists': false,
      'plugin:fs|mkdir': new Error('forbidden path: /home/u/Desktop/ics-export'),
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await getDefaultOutputPath()).toBe('/home/u/Desktop/ics-export');
    expect(warn).toHaveBeenCalledWith(
      'Could not create default directory, will use path anyway:',
      'forbidden path: /home/u/Desktop/ics-export',
    );
  });

  it('answers the empty text when the desktop cannot be found', async () => {
    const calls = fakeBridge({ 'plugin:path|resolve_directory': new Error('unknown directory') });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await getDefaultOutputPath()).toBe('');
    expect(calls).toHaveLength(1);
    expect(error).toHaveBeenCalledWith('Error getting default output path:', 'unknown directory');
  });
});
