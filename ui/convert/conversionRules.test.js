import { describe, expect, it } from 'vitest';

import { initialState } from '../frame/store/appState.js';
import {
  datesReversed,
  failureSummary,
  fileNameOfPath,
  isMergeRun,
  judgeConversion,
  judgeMerge,
  maxSizeOf,
  mergedFileName,
  mergeOutputPath,
  rowOutcomeText,
  runOptions,
} from './conversionRules.js';
import { engineFormatName } from './outputFormats.js';

describe('what counts as a converted file', () => {
  it.each([
    ['Success true', { Success: true }, { success: true }],
    ['PartialSuccess alone', { Success: false, PartialSuccess: true }, { success: true }],
    ['files written despite Success false', { Success: false, ConvertedFiles: ['a.eml'] }, { success: true }],
    ['an Error wins over Success', { Success: true, Error: 'disk full' }, { success: false, error: 'disk full' }],
    ['the engine cannot write the format', { Success: false, Error: 'Output format PST is not available yet' }, { success: false, error: 'Output format PST is not available yet' }],
    ['the first of Errors', { Success: false, Errors: ['x: bad', 'y: bad'] }, { success: false, error: 'x: bad' }],
    ['nothing written', { Success: false, Errors: [], ConvertedFiles: [] }, { success: false, error: 'Conversion failed - no files were created' }],
    ['an empty Error is no error', { Error: '', Success: true }, { success: true }],
    ['no answer at all', null, { success: false, error: 'Conversion failed - no files were created' }],
  ])('%s', (_, answer, verdict) => {
    expect(judgeConversion(answer)).toEqual(verdict);
  });
});

describe('what counts as a merged file', () => {
  it.each([
    [{ Success: true, MergedFile: '/o/m.mbox' }, { success: true }],
    [{ Success: false, Error: 'No input file could be read', error: 'No input file could be read' }, { success: false, error: 'No input file could be read' }],
    [{ Success: false, Errors: ['/a.ics: unreadable'] }, { success: false, error: '/a.ics: unreadable' }],
    [{ Success: false }, { success: false, error: null }],
    [{}, { success: true }],
  ])('%j', (answer, verdict) => {
    expect(judgeMerge(answer)).toEqual(verdict);
  });
});

describe('engine format names', () => {
  it.each([
    ['pst', 'PST'],
    ['emlx', 'EMLX'],
    ['ics', 'ICS'],
    [' Mbox ', 'MBOX'],
    ['vcard', 'VCARD'],
    ['', ''],
  ])('%j is sent as %j', (id, name) => {
    expect(engineFormatName(id)).toBe(name);
  });
});

describe('the merge', () => {
  const file = (path) => ({ path });
  it.each([
    ['MBOX', ['/a.ics', '/b.ics'], true],
    ['MBOX', ['/a.ics', '/b.ICS', '/c.Ics'], true],
    ['MBOX', ['/a.ics'], false],
    ['MBOX', ['/a.ICS', '/b.txt'], false],
    ['EML', ['/a.ics', '/b.ics'], false],
  ])('%s of %j merges: %s', (format, paths, merges) => {
    expect(isMergeRun(format, paths.map(file))).toBe(merges);
  });

  it('names the output by the UTC second and joins it with forward slashes only', () => {
    const name = mergedFileName(new Date('2024-05-02T08:15:30.123Z'));
    expect(name).toBe('merged_2024-05-02T08-15-30.mbox');
    expect(mergeOutputPath('C:\\Users\\u\\Desktop\\ics-export', name)).toBe(
      'C:/Users/u/Desktop/ics-export/merged_2024-05-02T08-15-30.mbox',
    );
  });
});

describe('run options', () => {
  it('carries every stored option, the filters the engine reads, and the resume switch', () => {
    const settings = {
      ...initialState.exportSettings,
      filters: { ...initialState.exportSettings.filters, useDateFilter: true, dateRange: { start: '2024-01-01', end: '' } },
    };
    expect(runOptions(settings, true)).toEqual({
      ...initialState.exportSettings.options,
      dateFilterEnabled: true,
      startDate: '2024-01-01',
      endDate: '',
      folderFilterEnabled: false,
      folderName: '',
      resume: true,
    });
  });

  it.each([
    ['12', 12],
    ['12.5', 12],
    ['0', 0],
    ['', ''],
    ['abc', ''],
  ])('a typed maximum size %j is stored as %j', (typed, stored) => {
    expect(maxSizeOf(typed)).toBe(stored);
  });

  it.each([
    [true, '2024-05-02', '2024-05-01', true],
    [false, '2024-05-02', '2024-05-01', false],
    [true, '2024-05-01', '2024-05-01', false],
    [true, '2024-05-02', null, false],
    [true, '2023-12-31', '2024-01-01', false],
  ])('filter on %s from %s to %s is reversed: %s', (useDateFilter, start, end, reversed) => {
    expect(datesReversed({ useDateFilter, dateRange: { start, end } })).toBe(reversed);
  });
});

describe('what a finished run shows', () => {
  const ok = { success: true, result: {} };
  const failed = { success: false, error: 'x' };
  it.each([
    [[ok, ok], null],
    [[failed, failed, failed], 'All 3 file(s) failed to convert. See results for details.'],
    [[ok, failed, failed], '2 of 3 file(s) failed to convert. See results for details.'],
  ])('summary of %j', (rows, summary) => {
    expect(failureSummary(rows)).toBe(summary);
  });

  it.each([
    [{ TotalConverted: 0, TotalExported: 12 }, '12'],
    [{ TotalConverted: 5, Message: 'Converted 5 items to ICS' }, '5'],
    [{ Message: 'No items matched the filters' }, 'No items matched the filters'],
    [{ TotalConverted: 0, Message: '' }, 'Success'],
  ])('a success row with %j shows %j', (result, text) => {
    expect(rowOutcomeText({ success: true, result })).toBe(text);
  });

  it('a failure row shows Failed, and a started file is named by its last path part', () => {
    expect(rowOutcomeText(failed)).toBe('Failed');
    expect(fileNameOfPath('C:\\data\\a.ics')).toBe('a.ics');
    expect(fileNameOfPath('/home/u/b.ics')).toBe('b.ics');
    expect(fileNameOfPath('')).toBe('');
  });
});
