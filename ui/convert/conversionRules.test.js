import { describe, expect, it } from 'vitest';

import { translate } from '../frame/language/translate.js';
import { initialState } from '../frame/store/appState.js';
import {
  datesReversed,
  failureSummary,
  fill,
  fileNameOfPath,
  isMergeRun,
  judgeConversion,
  judgeMerge,
  maxSizeOf,
  mergedFileName,
  mergeOutputPath,
  resumeJob,
  rowOutcomeText,
  rowProblems,
  runOptions,
} from './conversionRules.js';
import { engineFormatName } from './outputFormats.js';

const english = (key) => translate('en', key);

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
  const whole = { success: true, partial: false, errors: [], mergedFile: '/o/m.mbox', message: 'Merged 9 items from 2 files' };
  it.each([
    ['every input merged', { Success: true, MergedFile: '/o/m.mbox', TotalMessages: 9, InputFiles: 2, Errors: [], Message: 'Merged 9 items from 2 files' }, whole],
    ['the engine failed', { Success: false, Error: 'No input file could be read', error: 'No input file could be read' }, { success: false, error: 'No input file could be read' }],
    ['Success false with reasons', { Success: false, Errors: ['/a.ics: unreadable'] }, { success: false, error: '/a.ics: unreadable' }],
    ['Success false alone', { Success: false }, { success: false, error: null }],
    ['nothing matched the filters', { Success: true, MergedFile: '', TotalMessages: 0, InputFiles: 2, Errors: [], Message: 'No items matched the filters' }, { success: false, error: 'No items matched the filters' }],
    ['nothing written, without a word', { Success: true, MergedFile: '' }, { success: false, error: 'No merged file was written' }],
    [
      'one input left out',
      { Success: true, MergedFile: '/o/m.mbox', TotalMessages: 6, InputFiles: 1, Errors: ['/b.ics: Cannot open calendar file: No such file or directory'], Message: 'Merged 6 items from 1 files' },
      { ...whole, partial: true, errors: ['/b.ics: Cannot open calendar file: No such file or directory'], message: 'Merged 6 items from 1 files' },
    ],
    [
      'an input left out without a reason',
      { Success: true, MergedFile: '/o/m.mbox', TotalMessages: 6, InputFiles: 1, Message: 'Merged 6 items from 1 files' },
      { ...whole, partial: true, errors: ['1 of 2 input files were not read'], message: 'Merged 6 items from 1 files' },
    ],
    [
      'an attachment left out',
      { Success: true, MergedFile: '/o/m.mbox', TotalMessages: 9, InputFiles: 2, Errors: ['4f2a: Attachment data is corrupt'], Message: 'Merged 9 items from 2 files' },
      { ...whole, partial: true, errors: ['4f2a: Attachment data is corrupt'] },
    ],
  ])('%s', (_, answer, verdict) => {
    expect(judgeMerge(answer, 2, english)).toEqual(verdict);
  });
});

describe('what a result row says of its problems', () => {
  it.each([
    ['a clean run', { success: true, result: { Errors: [] }, hasErrors: false, partialSuccess: false }, null],
    ['a failed row', { success: false, error: 'x' }, null],
    [
      'an attachment left out',
      { success: true, result: { Errors: ['a1: Attachment data is corrupt'] }, hasErrors: true, partialSuccess: false },
      { heading: 'Completed with 1 problem', problems: ['a1: Attachment data is corrupt'] },
    ],
    [
      'items that failed',
      { success: true, result: { Errors: ['a1: x', 'b2: y'] }, hasErrors: true, partialSuccess: true },
      { heading: 'Partial success with 2 problems', problems: ['a1: x', 'b2: y'] },
    ],
    ['HasErrors without a list', { success: true, result: {}, hasErrors: true, partialSuccess: false }, { heading: 'Completed with 0 problems', problems: [] }],
  ])('%s', (_, row, report) => {
    expect(rowProblems(row, english, 'en')).toEqual(report);
  });

  it('says it in the user\'s language, in the form its count takes', () => {
    const row = { success: true, result: { Errors: ['a1: x', 'b2: y'] }, hasErrors: true, partialSuccess: true };
    expect(rowProblems(row, (key) => translate('de', key), 'de').heading).toBe('Teilweise erfolgreich mit 2 Problemen');
  });
});

describe('what a resume goes on with', () => {
  const file = { name: 'a.ics', path: '/data/a.ics' };
  const details = { InputPath: '/data/a.ics', Format: 'EML', OutputDirectory: '/out/eml' };
  const screen = { ...initialState.exportSettings, format: 'pst', outputPath: '/screen' };
  const started = { format: 'EML', outputPath: '/out/eml', options: { includeAttachments: false, resume: false } };

  it('the format, folder and options the interrupted run started with', () => {
    const job = resumeJob(file, details, started, screen, english);
    expect([job.formatName, job.outputPath, job.options]).toEqual(['EML', '/out/eml', { includeAttachments: false, resume: true }]);
    expect(job.note).toBe('Resumed the EML conversion into /out/eml');
  });

  it.each([
    ['no settings kept', null],
    ['settings of another format', { ...started, format: 'CSV' }],
    ['settings of another folder', { ...started, outputPath: '/elsewhere' }],
  ])('the checkpoint format and folder with the screen options after %s', (_, remembered) => {
    const job = resumeJob(file, details, remembered, screen, english);
    expect([job.formatName, job.outputPath, job.options]).toEqual(['EML', '/out/eml', runOptions(screen, true)]);
    expect(job.note).toBe('Resumed the EML conversion into /out/eml, with the options on the screen');
  });

  it.each([
    ['no checkpoint', null],
    ['the checkpoint of another file of the same name', { ...details, InputPath: '/elsewhere/a.ics' }],
  ])('nothing with %s', (_, found) => {
    expect(resumeJob(file, found, started, screen, english)).toBeNull();
  });
});

describe('filled texts', () => {
  it.each(['/out/eml', '/out/$&', "/out/$'x$`", '/out/$$1'])('keep the folder %s as it stands', (folder) => {
    expect(fill('{count} into {folder}, again {folder}', { count: 3, folder })).toBe(`3 into ${folder}, again ${folder}`);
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
