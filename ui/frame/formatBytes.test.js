import { describe, expect, it } from 'vitest';

import { formatBytes } from './formatBytes.js';

describe('formatBytes', () => {
  it.each([
    [0, '0 Bytes'],
    [1, '1 Bytes'],
    [1023, '1023 Bytes'],
    [1024, '1 KB'],
    [1152, '1.13 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024 KB'],
    [1048576, '1 MB'],
    [1073741824, '1 GB'],
    [1099511627776, '1024 GB'],
    [5 * 1099511627776, '5120 GB'],
    [-1, '—'],
    [Number.NaN, '—'],
    ['1024', '—'],
    [undefined, '—'],
    [null, '—'],
  ])('shows %s as %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});
