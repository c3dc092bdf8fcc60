import { describe, expect, it } from 'vitest';

import { titleBarPlatform } from './titleBarPlatform.js';

describe('titleBarPlatform', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', 'darwin'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120', 'win32'],
    ['Something with MAC and WIN both', 'darwin'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'windows'],
    ['', 'windows'],
  ])('gives %j the %s style', (agent, platform) => {
    expect(titleBarPlatform(agent)).toBe(platform);
  });
});
