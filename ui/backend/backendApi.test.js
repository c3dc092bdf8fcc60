import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installMockBridge } from '../tests/mock-bridge.js';
import {
  cancelPstConversion,
  checkResumeAvailable,
  convertPstMessages,
  convertRunOptions,
  explorePstFile,
  extractAttachment,
  extractFolderMessages,
  mergePstFiles,
  pausePstConversion,
  progressPercentage,
  readLogs,
  resumePstConversion,
} from './backendApi.js';
import { forConsole } from './consoleValue.js';

let errors;
beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const settle = (promise) =>
  promise.then(
    (value) => ({ value }),
    (failure) => ({ failure }),
  );

describe('value wrappers', () => {
  const wrappers = [
    ['explorePstFile', () => explorePstFile('/c.ics'), 'pst_explore', { pstFilePath: '/c.ics' }, 'Error exploring PST file:'],
    [
      'extractFolderMessages',
      () => extractFolderMessages('/c.ics', 'root'),
      'pst_extract_folder',
      { pstFilePath: '/c.ics', folderId: 'root' },
      'Error extracting folder messages:',
    ],
    [
      'extractAttachment',
      () => extractAttachment('/c.ics', 'm1', 2),
      'pst_extract_attachment',
      { pstFilePath: '/c.ics', messageId: 'm1', attachmentIndex: 2 },
      'Error extracting attachment:',
    ],
    [
      'mergePstFiles',
      () => mergePstFiles(['/a.ics', '/b.ics'], '/out/merged.mbox'),
      'pst_merge',
      { inputFiles: ['/a.ics', '/b.ics'], outputFilePath: '/out/merged.mbox' },
      'Error merging PST files:',
    ],
  ];

  // answer from the shell -> what the wrapper's caller sees
  const outcomes = [
    ['a value', { value: { Folders: [] } }, { value: { Folders: [] } }],
    ['an engine Error as data', { value: { Error: 'Cannot open PST file' } }, { value: { Error: 'Cannot open PST file' } }],
    ['an empty error as success', { value: { error: '' } }, { value: { error: '' } }],
    ['a shell failure object', { value: { error: 'Backend command failed: x' } }, { thrown: 'Backend command failed: x' }],
    ['a rejection text', { error: 'invalid args' }, { rejected: 'invalid args' }],
  ];

  for (const [name, call, command, args, consoleText] of wrappers) {
    for (const [label, answer, expected] of outcomes) {
      it(`${name}: ${label}`, async () => {
        const mock = installMockBridge({ handlers: { [command]: answer } });
        const result = await settle(call());
        expect(mock.calls).toEqual([{ name: command, args }]);
        if ('value' in expected) {
          expect(result).toEqual({ value: expected.value });
          expect(errors).not.toHaveBeenCalled();
        } else if ('thrown' in expected) {
          expect(result.failure).toBeInstanceOf(Error);
          expect(result.failure.message).toBe(expected.thrown);
          expect(errors).toHaveBeenCalledTimes(1);
          expect(errors.mock.calls[0][0]).toBe(consoleText);
        } else {
          expect(result).toEqual({ failure: expected.rejected });
          expect(errors).toHaveBeenCalledTimes(1);
          expect(errors.mock.calls[0]).toEqual([consoleText, expected.rejected]);
        }
      });
    }
  }

  it('passes a merge its options filtered like a conversion', async () => {
    const mock = installMockBridge({ handlers: { pst_merge: { value: { Success: true } } } });
    await mergePstFiles(['/a.ics'], '/o.mbox', { includeAttachments: false, filenameTemplate: '{subject}' });
    expect(mock.calls[0].args).toEqual({
      inputFiles: ['/a.ics'],
      outputFilePath: '/o.mbox',
      options: { includeAttachments: false },
    });
  });
});

describe('convertRunOptions', () => {
  const cases = [
    [
      'drops unknown keys and keeps null',
      { includeAttachments: true, startDate: null, filenameTemplate: '{subject}_{date}', resume: false },
      { includeAttachments: true, startDate: null, resume: false },
    ],
    ['keeps the empty text and drops undefined', { maxPstSize: '', endDate: undefined }, { maxPstSize: '' }],
    [
      'sends keys in the engine order whatever the caller order',
      { resume: true, folderName: 'Inbox', includeAttachments: false },
      { includeAttachments: false, folderName: 'Inbox', resume: true },
    ],
    ['gives an empty record for nothing', undefined, {}],
  ];
  for (const [label, given, sent] of cases) {
    it(label, () => {
      const chosen = convertRunOptions(given);
      expect(chosen).toEqual(sent);
      expect(Object.keys(chosen)).toEqual(Object.keys(sent));
    });
  }
});

describe('convertPstMessages', () => {
  it('reports every progress event while the run lasts, then Completed', async () => {
    const mock = installMockBridge({ handlers: { pst_convert: { defer: true } } });
    const reports = [];
    const run = convertPstMessages('/c.ics', 'EML', '/out', 'all', { resume: false }, (p, r) => reports.push([p, r]));
    await vi.waitFor(() => expect(mock.pending('pst_convert')).toHaveLength(1));
    mock.emit('convert-progress', { conversionId: 'conv_1', current: 1, total: 3, message: 'one' });
    mock.emit('convert-progress', { conversionId: 'conv_2', current: 5, total: 0, message: 'no total' });
    mock.emit('convert-progress', { conversionId: 'conv_1', current: 9, total: 3, message: 'past' });
    mock.resolve('pst_convert', { Success: true });
    await expect(run).resolves.toEqual({ Success: true });
    expect(reports).toEqual([
      [33, { current: 1, total: 3, message: 'one' }],
      [0, { current: 5, total: 0, message: 'no total' }],
      [100, { current: 9, total: 3, message: 'past' }],
      [100, { current: 100, total: 100, message: 'Completed' }],
    ]);
    expect(mock.listenerCount('convert-progress')).toBe(0);
    expect(mock.calls.find((c) => c.name === 'pst_convert').args).toEqual({
      pstFilePath: '/c.ics',
      format: 'EML',
      outputDirectory: '/out',
      messageId: 'all',
      options: { resume: false },
    });
  });

  it('starts no listener without onProgress', async () => {
    const mock = installMockBridge({ handlers: { pst_convert: { value: { Success: true } } } });
    await convertPstMessages('/c.ics', 'ICS', '/out');
    expect(mock.calls.map((c) => c.name)).toEqual(['pst_convert']);
    expect(mock.calls[0].args.options).toEqual({});
  });

  it('leaves no listener behind after a rejection and makes no final report', async () => {
    const mock = installMockBridge({ handlers: { pst_convert: { error: 'Failed to start conversion: gone' } } });
    const reports = [];
    const result = await settle(convertPstMessages('/c.ics', 'PST', '/out', 'all', {}, (p) => reports.push(p)));
    expect(result).toEqual({ failure: 'Failed to start conversion: gone' });
    mock.emit('convert-progress', { current: 1, total: 2 });
    expect(reports).toEqual([]);
    expect(mock.listenerCount('convert-progress')).toBe(0);
  });

  it('throws a shell failure object as an Error', async () => {
    installMockBridge({ handlers: { pst_convert: { value: { error: 'Backend command failed: ' } } } });
    const result = await settle(convertPstMessages('/c.ics', 'PST', '/out'));
    expect(result.failure).toBeInstanceOf(Error);
    expect(result.failure.message).toBe('Backend command failed: ');
  });

  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [4, 3, 100],
    [1, 3, 33],
    [2, 3, 66],
  ])('%i of %i is %i percent', (current, total, percent) => {
    expect(progressPercentage(current, total)).toBe(percent);
  });
});

describe('run control, resume and logs', () => {
  it.each([
    [cancelPstConversion, 'pst_cancel', 'Operation cancelled', 'Error cancelling PST conversion:'],
    [pausePstConversion, 'pst_pause', 'Conversion paused', 'Error pausing PST conversion:'],
    [resumePstConversion, 'pst_resume', 'Conversion resumed', 'Error resuming PST conversion:'],
  ])('%o answers the command text and passes a rejection on', async (wrapper, command, text, consoleText) => {
    const mock = installMockBridge({ handlers: { [command]: { value: text } } });
    await expect(wrapper('conv_7')).resolves.toBe(text);
    expect(mock.calls).toEqual([{ name: command, args: { conversionId: 'conv_7' } }]);
    installMockBridge({ handlers: { [command]: { error: 'No such run' } } });
    await expect(wrapper('conv_7')).rejects.toBe('No such run');
    expect(errors).toHaveBeenCalledWith(consoleText, 'No such run');
  });

  it.each([
    ['a path', { value: '/state/Fennoway/checkpoints/c_checkpoint.json' }, true],
    ['null', { value: null }, false],
    ['the empty text', { value: '' }, false],
    ['another value', { value: { path: 'x' } }, false],
    ['a rejection', { error: 'APPDATA not set' }, false],
  ])('checkResumeAvailable with %s', async (_label, answer, available) => {
    installMockBridge({ handlers: { pst_resume_available: answer } });
    const result = await checkResumeAvailable('/c.ics');
    expect(result).toEqual(
      available ? { available: true, checkpointPath: answer.value } : { available: false, checkpointPath: null },
    );
  });

  it.each([
    ['a list', { value: ['a', 'b'] }, ['a', 'b']],
    ['no list', { value: null }, []],
    ['a rejection', { error: 'Failed to read logs' }, []],
  ])('readLogs with %s', async (_label, answer, lines) => {
    const mock = installMockBridge({ handlers: { pst_read_logs: answer } });
    await expect(readLogs()).resolves.toEqual(lines);
    expect(mock.calls).toEqual([{ name: 'pst_read_logs', args: {} }]);
  });
});

describe('console lines', () => {
  it('cut long texts such as bodies and base64 data, and leave the answer whole', async () => {
    const body = 'x'.repeat(5000);
    const answer = { Messages: [{ Subject: 'short', Body: body }], Data: 'QUJD'.repeat(1000) };
    const shown = forConsole(answer);
    expect(shown.Messages[0].Subject).toBe('short');
    expect(shown.Messages[0].Body).toBe(`${'x'.repeat(200)}… (5000 characters)`);
    expect(shown.Data.length).toBeLessThan(250);
    const logs = vi.spyOn(console, 'log');
    installMockBridge({ handlers: { pst_extract_folder: { value: answer } } });
    await expect(extractFolderMessages('/c.ics', 'f')).resolves.toEqual(answer);
    expect(logs).toHaveBeenCalledWith('Extract folder result:', shown);
  });
});
