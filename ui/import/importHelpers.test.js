import { describe, expect, it } from 'vitest';

import { candidateFromFileEntry, candidateFromPath, hasPathSeparator, isCalendarPath, lastPathSegment } from './importCandidates.js';
import {
  clampTableHeight,
  fillPlaceholder,
  folderCountText,
  matchesSearch,
  progressPercent,
  sizeText,
  statusLabel,
} from './importDisplay.js';
import { icsErrorText, validationErrorText } from './validationError.js';

describe('validation error texts', () => {
  it.each([
    ['Cannot open PST file', 'Cannot open ics file'],
    ['pst Pst PST (PST): PST.', 'ics ics ics (ics): ics.'],
    ['Failed to open /home/u/pst/a.ics', 'Failed to open /home/u/pst/a.ics'],
    ['C:\\Users\\u\\pst\\b.ics is not a PST file', 'C:\\Users\\u\\pst\\b.ics is not a ics file'],
    ['mypst.ics, pstfiles, old-pst and x.pst stay', 'mypst.ics, pstfiles, old-pst and x.pst stay'],
    ['pst.ics is no PST.', 'pst.ics is no ics.'],
    ['Не удалось открыть PST', 'Не удалось открыть ics'],
    ['Cannot open calendar file: No such file or directory', 'Cannot open calendar file: No such file or directory'],
  ])('%s', (message, shown) => {
    expect(icsErrorText(message)).toBe(shown);
    expect(validationErrorText(new Error(message))).toBe(shown);
  });

  it.each([
    ['a rejection text', 'Command pst_explore not found'],
    ['an error without message', new Error('')],
    ['nothing', undefined],
  ])('gives the fixed text for %s', (_label, failure) => {
    expect(validationErrorText(failure)).toBe('Failed to process ICS file');
  });
});

describe('candidates', () => {
  it.each([
    ['/home/u/a.ics', 'a.ics'],
    ['C:\\Users\\u\\b.ics', 'b.ics'],
    ['/mixed\\dir/c.ics', 'c.ics'],
    ['bare.ics', 'bare.ics'],
    ['/home/u/', ''],
  ])('the last segment of %s is %s', (path, name) => {
    expect(lastPathSegment(path)).toBe(name);
  });

  it.each([
    ['/a/b.ics', true, true],
    ['/a/B.ICS', true, true],
    ['C:\\x\\c.Ics', true, true],
    ['bare.ics', false, true],
    ['/a/b.ics.bak', true, false],
    ['/a/ics', true, false],
  ])('%s: separator %s, calendar %s', (path, separated, calendar) => {
    expect(hasPathSeparator(path)).toBe(separated);
    expect(isCalendarPath(path)).toBe(calendar);
  });

  it('takes a scanned record as it is, its seconds as milliseconds, and now for a missing time', () => {
    const now = 1_800_000_000_000;
    const record = { name: 'a.ics', path: '/d/a.ics', size: 12, last_modified: 1_700_000_000 };
    expect(candidateFromFileEntry(record, now)).toEqual({ name: 'a.ics', path: '/d/a.ics', size: 12, lastModified: 1_700_000_000_000 });
    expect(candidateFromFileEntry({ ...record, size: null, last_modified: 0 }, now)).toMatchObject({ size: null, lastModified: now });
    expect(candidateFromFileEntry({ ...record, last_modified: null }, now).lastModified).toBe(now);
    expect(candidateFromPath('C:\\d\\p.ics', undefined, now)).toEqual({ name: 'p.ics', path: 'C:\\d\\p.ics', size: null, lastModified: now });
  });
});

describe('table values', () => {
  it.each([
    [0, 'N/A'],
    [null, 'N/A'],
    [undefined, 'N/A'],
    [1, '1 Bytes'],
    [1536, '1.5 KB'],
  ])('size %s shows %s', (size, text) => {
    expect(sizeText(size)).toBe(text);
  });

  it.each([
    [null, 'N/A'],
    [{}, '0'],
    [{ Folders: [] }, '0'],
    [{ Folders: [{ Id: '0' }, { Id: '1' }] }, '2'],
  ])('folders of %o show %s', (tree, text) => {
    expect(folderCountText(tree)).toBe(text);
  });

  it('capitalises statuses, bounds the table height and rounds progress', () => {
    expect(['ready', 'error', 'validating'].map(statusLabel)).toEqual(['Ready', 'Error', 'Validating']);
    expect([50, 100, 350, 600, 900].map(clampTableHeight)).toEqual([100, 100, 350, 600, 600]);
    expect([progressPercent(0, 0), progressPercent(2, 9), progressPercent(1, 8), progressPercent(9, 9)]).toEqual([0, 22, 13, 100]);
  });

  it('searches names and paths whatever the letter case', () => {
    const record = { name: 'Work.ics', path: '/home/u/Desktop/Work.ics' };
    expect(['', 'work', 'DESKTOP', '/u/d'].map((s) => matchesSearch(record, s))).toEqual([true, true, true, true]);
    expect(matchesSearch(record, 'documents')).toBe(false);
  });

  it.each(['plain.ics', 'a$&b.ics', "x$'y$`z.ics", 'cost$$.ics', '{name}.ics'])('names %s as it stands', (name) => {
    expect(fillPlaceholder('Remove {name}', 'name', name)).toBe(`Remove ${name}`);
    expect(fillPlaceholder('{name} entfernen', 'name', name)).toBe(`${name} entfernen`);
  });
});
