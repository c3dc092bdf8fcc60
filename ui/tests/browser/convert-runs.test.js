import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  DEFAULT_OUTPUT,
  callsOf,
  readyFile,
  servedConversionScreen,
  waitForCalls,
  waitForOutputFolder,
} from './convert-page.js';

const THREE = [readyFile('a.ics'), readyFile('b.ics'), readyFile('c.ics')];
const STORED_KEYS = { lastConversionCheckpointPath: '/state/Fennoway/checkpoints/old_checkpoint.json', lastConversionPstPath: '/data/old.ics' };

const storedKeys = (page) =>
  page.evaluate(() => [localStorage.getItem('lastConversionCheckpointPath'), localStorage.getItem('lastConversionPstPath')]);
const started = (id, file) => ({
  conversionId: id,
  filePath: `/data/${file}`,
  format: 'EML',
  pauseFile: `/run/calyvex/pst_pause_${id}`,
  checkpointPath: `/state/Fennoway/checkpoints/${file.replace('.ics', '')}_checkpoint.json`,
});
// Lets the page run what it has queued; a held run must still be holding afterwards.
const settle = (page) => page.waitForTimeout(300);
// Whether the element lies wholly inside the window.
const inView = (locator) =>
  locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  });

async function startBatch(screen, files, format, handlers) {
  const opened = await screen.open({ files, settings: { format }, handlers });
  await waitForOutputFolder(opened.page);
  await opened.page.getByRole('button', { name: files.length > 1 ? 'Export All Files' : 'Export File' }).click();
  return opened;
}

describe('conversion runs', () => {
  const screen = servedConversionScreen();

  it('judges each file by the engine answer and sums up the failures', async () => {
    const answers = {
      '/data/a.ics': { Success: true, TotalConverted: 0, TotalExported: 12 },
      '/data/b.ics': { Success: false, ConvertedFiles: ['b/0001_x.eml'] },
      '/data/c.ics': { Success: false, Errors: [] },
      '/data/d.ics': { Success: false, Error: 'Output format PST is not available yet' },
      '/data/e.ics': { error: 'Backend command failed: ' },
      '/data/f.ics': { Success: true, Message: 'No items matched the filters' },
    };
    const files = Object.keys(answers).map((path) => readyFile(path.slice(6)));
    const { page, bridge, close } = await screen.open({
      files,
      settings: { format: 'eml' },
      handlers: { pst_convert: { value: null } },
    });
    await page.evaluate((table) => window.__CALYVEX_MOCK__.handle('pst_convert', (args) => table[args.pstFilePath]), answers);
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Export All Files' }).click();
    await page.getByTestId('results-panel').waitFor();

    const outcomes = await page.getByTestId('result-outcome').allTextContents();
    assert.deepEqual(outcomes, ['12', 'Success', 'Failed', 'Failed', 'Failed', 'No items matched the filters']);
    assert.equal(await page.getByTestId('error-text').textContent(), '3 of 6 file(s) failed to convert. See results for details.');
    assert.equal(await page.getByTestId('error-panel').locator('h3').textContent(), 'Conversion error');
    assert.deepEqual(await page.getByTestId('failure-reason').allTextContents(), [
      'c.ics: Conversion failed - no files were created',
      'd.ics: Output format PST is not available yet',
      'e.ics: Backend command failed: ',
    ]);
    assert.deepEqual(
      (await callsOf(bridge, 'pst_convert')).map((args) => [args.pstFilePath, args.format]),
      Object.keys(answers).map((path) => [path, 'EML']),
    );
    assert.equal(await page.getByRole('button', { name: 'Convert More Files' }).count(), 1);
    await close();
  });

  it('shows a format the engine cannot write as a failure with the engine words, and keeps the last conversion', async () => {
    const { page, bridge, close } = await screen.open({
      files: [readyFile('team.ics')],
      settings: { format: 'png' },
      storage: STORED_KEYS,
      handlers: { pst_convert: { defer: true } },
    });
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Export File' }).click();
    await bridge.waitForCall('pst_convert');
    await bridge.emit('convert-started', started('conv_1', 'team.ics'));
    await bridge.resolve('pst_convert', { Success: false, Error: 'Output format PNG is not available yet', Errors: [] });
    await page.getByTestId('error-panel').waitFor();
    assert.equal(await page.getByTestId('error-text').textContent(), 'All 1 file(s) failed to convert. See results for details.');
    assert.deepEqual(await page.getByTestId('failure-reason').allTextContents(), ['team.ics: Output format PNG is not available yet']);
    assert.deepEqual(await page.getByTestId('result-outcome').allTextContents(), ['Failed']);
    assert.equal(await page.getByText('Success', { exact: true }).count(), 0);
    // The started run is the last conversion now, and a failed run does not forget it.
    assert.deepEqual(await storedKeys(page), ['/state/Fennoway/checkpoints/team_checkpoint.json', '/data/team.ics']);
    await close();
  });

  it('forgets the last conversion after a run in which every file succeeded', async () => {
    const { page, bridge, close } = await startBatch(screen, [readyFile('a.ics'), readyFile('b.ics')], 'ics', {
      pst_convert: { defer: true },
    });
    for (const [id, file] of [['conv_1', 'a.ics'], ['conv_2', 'b.ics']]) {
      await waitForCalls(page, 'pst_convert', id === 'conv_1' ? 1 : 2);
      await bridge.emit('convert-started', started(id, file));
      assert.deepEqual(await storedKeys(page), [started(id, file).checkpointPath, `/data/${file}`]);
      await bridge.resolve('pst_convert', { Success: true, TotalConverted: 4 });
    }
    await page.getByTestId('results-panel').waitFor();
    assert.equal(await page.getByTestId('error-panel').count(), 0);
    assert.deepEqual(await storedKeys(page), [null, null]);
    assert.equal(await page.getByText(`Files saved to: ${DEFAULT_OUTPUT}`).count(), 1);
    assert.equal((await callsOf(bridge, 'pst_convert'))[0].format, 'ICS');
    await close();
  });

  it('follows the announced run on the progress panel and ignores the progress of other runs', async () => {
    const { page, bridge, close } = await startBatch(screen, [readyFile('a.ics')], 'csv', { pst_convert: { defer: true } });
    await bridge.waitForCall('pst_convert');
    assert.equal(await page.getByTestId('progress-label').textContent(), 'Converting File 1/1: a.ics...');
    await bridge.emit('convert-started', { ...started('conv_7', 'a.ics'), filePath: 'C:\\data\\a.ics' });
    assert.equal(await page.getByTestId('progress-label').textContent(), 'Converting a.ics...');
    assert.equal(await page.getByTestId('progress-count').textContent(), '0 items');
    assert.equal(await page.getByTestId('progress-indeterminate').count(), 1);

    await bridge.emit('convert-progress', { conversionId: 'conv_7', current: 3, total: 12, message: 'Converting' });
    assert.equal(await page.getByTestId('progress-count').textContent(), '3 of 12');
    assert.equal(await page.getByTestId('progress-fill').getAttribute('style'), 'width: 25%;');
    await bridge.emit('convert-progress', { conversionId: 'conv_other', current: 11, total: 12 });
    assert.equal(await page.getByTestId('progress-count').textContent(), '3 of 12');
    await bridge.emit('convert-progress', { conversionId: 'conv_7', current: 20, total: 12 });
    assert.equal(await page.getByTestId('progress-fill').getAttribute('style'), 'width: 100%;');
    await bridge.resolve('pst_convert', { Success: true });
    await page.getByTestId('results-panel').waitFor();
    assert.equal(await page.getByTestId('progress-panel').count(), 0);
    await close();
  });

  it('brings Pause and Cancel into view when a run starts, and its result when it ends', async () => {
    const { page, bridge, close } = await startBatch(screen, [readyFile('a.ics')], 'eml', { pst_convert: { defer: true } });
    await bridge.waitForCall('pst_convert');
    await bridge.emit('convert-started', started('conv_1', 'a.ics'));
    assert.equal(await inView(page.getByRole('button', { name: 'Pause' })), true);
    assert.equal(await inView(page.getByRole('button', { name: 'Cancel' })), true);
    await bridge.resolve('pst_convert', { Success: true, TotalConverted: 4 });
    await page.getByTestId('results-panel').waitFor();
    assert.equal(await inView(page.getByTestId('result-row')), true);
    await close();
  });

  it('says after a cancel how many items stay in the folder, and offers to resume from there', async () => {
    const kept = {
      CheckpointPath: '/state/Fennoway/checkpoints/a_checkpoint.json',
      InputPath: '/data/a.ics',
      Format: 'EML',
      OutputDirectory: DEFAULT_OUTPUT,
      NextIndex: 2432,
      TotalItems: 5000,
    };
    const { page, bridge, close } = await startBatch(screen, [readyFile('a.ics')], 'eml', {
      pst_convert: { defer: true },
      pst_cancel: { value: 'Operation cancelled' },
      pst_resume_details: { value: kept },
    });
    await bridge.waitForCall('pst_convert');
    await bridge.emit('convert-started', started('conv_1', 'a.ics'));
    await page.getByRole('button', { name: 'Cancel' }).click();
    await bridge.resolve('pst_convert', { error: 'Backend command failed: ' });
    const said = page.getByTestId('cancel-kept');
    await said.waitFor();
    assert.equal(await said.textContent(), `Items written into ${DEFAULT_OUTPUT}: 2432. "Resume Conversion" goes on from there.`);
    assert.equal(await page.getByTestId('error-text').textContent(), 'Conversion cancelled by user');
    const resume = page.getByRole('button', { name: 'Resume Conversion' });
    assert.equal(await resume.isEnabled(), true);
    assert.equal(await page.getByTestId('resume-offer').textContent(), `"Resume Conversion" goes on with the EML conversion into ${DEFAULT_OUTPUT}`);
    assert.equal(await inView(page.getByTestId('error-panel')), true);
    await close();
  });

  it('names the interrupted run before its resume is pressed, and shows its format on the tiles', async () => {
    const { page, close } = await screen.open({
      files: [readyFile('a.ics')],
      settings: { format: 'pst' },
      handlers: {
        pst_resume_available: { value: '/state/Fennoway/checkpoints/a_checkpoint.json' },
        pst_resume_details: {
          value: { CheckpointPath: '/state/Fennoway/checkpoints/a_checkpoint.json', InputPath: '/data/a.ics', Format: 'PNG', OutputDirectory: '/out/png', NextIndex: 7, TotalItems: 9 },
        },
      },
    });
    await page.getByTestId('resume-offer').filter({ hasText: '"Resume Conversion" goes on with the PNG conversion into /out/png' }).waitFor();
    assert.equal(await page.locator('input[name="output-format"]:checked').getAttribute('value'), 'png');
    await close();
  });

  it('cancels the second of three files: its engine run is ended and the third file never starts', async () => {
    const { page, bridge, close } = await startBatch(screen, THREE, 'eml', {
      pst_convert: { defer: true },
      pst_cancel: { defer: true },
    });
    await waitForCalls(page, 'pst_convert', 1);
    await bridge.emit('convert-started', started('conv_1', 'a.ics'));
    await bridge.resolve('pst_convert', { Success: true });
    await waitForCalls(page, 'pst_convert', 2);
    await bridge.emit('convert-started', started('conv_2', 'b.ics'));
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await bridge.waitForCall('pst_cancel'), { conversionId: 'conv_2' });
    // The killed engine run answers before the cancel command does.
    await bridge.resolve('pst_convert', { error: 'Backend command failed: ' });
    await settle(page);
    await bridge.resolve('pst_cancel', 'Operation cancelled');
    await page.getByText('Conversion cancelled by user').waitFor();
    await settle(page);

    assert.equal((await callsOf(bridge, 'pst_convert')).length, 2);
    assert.equal(await page.getByTestId('error-panel').locator('h3').textContent(), 'Conversion cancelled');
    assert.equal(await page.getByTestId('results-panel').count(), 0);
    assert.equal(await page.getByTestId('progress-panel').count(), 0);
    await close();
  });

  it('stops the batch on a cancel between two files, and ends a run that announces itself afterwards', async () => {
    const { page, bridge, close } = await startBatch(screen, THREE, 'eml', {
      pst_convert: { defer: true },
      pst_cancel: { value: 'Operation cancelled' },
    });
    await waitForCalls(page, 'pst_convert', 1);
    await bridge.emit('convert-started', started('conv_1', 'a.ics'));
    await bridge.resolve('pst_convert', { Success: true });
    await waitForCalls(page, 'pst_convert', 2);
    // The second file's engine run has not announced itself yet: the finished first run is not asked to cancel.
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByText('Conversion cancelled by user').waitFor();
    assert.deepEqual(await callsOf(bridge, 'pst_cancel'), []);
    await bridge.emit('convert-started', started('conv_2', 'b.ics'));
    assert.deepEqual(await bridge.waitForCall('pst_cancel'), { conversionId: 'conv_2' });
    await bridge.resolve('pst_convert', { error: 'Backend command failed: ' });
    await settle(page);
    assert.equal((await callsOf(bridge, 'pst_convert')).length, 2);
    assert.equal(await page.getByTestId('results-panel').count(), 0);
    await close();
  });

  it('holds the next file while paused, and resumes the batch with the resume button', async () => {
    const { page, bridge, close } = await startBatch(screen, THREE, 'eml', {
      pst_convert: { defer: true },
      pst_pause: { value: 'Conversion paused' },
      pst_resume: { value: 'Conversion resumed' },
    });
    await waitForCalls(page, 'pst_convert', 1);
    await bridge.emit('convert-started', started('conv_1', 'a.ics'));
    await page.getByRole('button', { name: 'Pause' }).click();
    assert.deepEqual(await bridge.waitForCall('pst_pause'), { conversionId: 'conv_1' });
    await page.getByRole('button', { name: 'Resume' }).waitFor();
    // The pause reached the engine after its last item: the file finishes, and the next one must wait.
    await bridge.resolve('pst_convert', { Success: true });
    await settle(page);
    assert.equal((await callsOf(bridge, 'pst_convert')).length, 1);

    await page.getByRole('button', { name: 'Resume' }).click();
    assert.deepEqual(await bridge.waitForCall('pst_resume'), { conversionId: 'conv_1' });
    await waitForCalls(page, 'pst_convert', 2);

    // Paused again before the second file's run has announced itself: the pause goes to that run, not the first.
    await page.getByRole('button', { name: 'Pause' }).click();
    await page.getByRole('button', { name: 'Resume' }).waitFor();
    assert.equal((await callsOf(bridge, 'pst_pause')).length, 1);
    await bridge.emit('convert-started', started('conv_2', 'b.ics'));
    const pauses = await waitForCalls(page, 'pst_pause', 2);
    assert.deepEqual(pauses[1], { conversionId: 'conv_2' });
    await page.getByRole('button', { name: 'Resume' }).click();
    const resumes = await waitForCalls(page, 'pst_resume', 2);
    assert.deepEqual(resumes[1], { conversionId: 'conv_2' });
    await bridge.resolve('pst_convert', { Success: true });
    await waitForCalls(page, 'pst_convert', 3);
    await bridge.emit('convert-started', started('conv_3', 'c.ics'));
    // The last file is paused too late: its run ends, and nothing is left holding a pause.
    await page.getByRole('button', { name: 'Pause' }).click();
    await waitForCalls(page, 'pst_pause', 3);
    await bridge.resolve('pst_convert', { Success: true });
    await page.getByTestId('results-panel').waitFor();
    assert.equal(await page.getByTestId('result-row').count(), 3);
    const finalResumes = await waitForCalls(page, 'pst_resume', 3);
    assert.deepEqual(finalResumes[2], { conversionId: 'conv_3' });
    await close();
  });

  it('alerts a refused pause, shows a refused cancel, and keeps the run going', async () => {
    const { page, bridge, alerts, close } = await startBatch(screen, [readyFile('a.ics')], 'eml', {
      pst_convert: { defer: true },
      pst_pause: { error: 'Failed to create pause file: No such file or directory' },
    });
    await bridge.waitForCall('pst_convert');
    await bridge.emit('convert-started', started('conv_1', 'a.ics'));
    await page.getByRole('button', { name: 'Pause' }).click();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.some((call) => call.name === 'pst_pause'));
    await settle(page);
    assert.deepEqual(alerts, ['Failed to pause conversion: Failed to create pause file: No such file or directory']);
    assert.equal(await page.getByRole('button', { name: 'Pause' }).count(), 1);

    await bridge.answer('pst_cancel', { error: 'No active operation found for the given ID' });
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByText('Failed to cancel conversion: No active operation found for the given ID').waitFor();
    assert.equal(await page.getByTestId('progress-panel').count(), 1);
    await bridge.resolve('pst_convert', { Success: true });
    await page.getByTestId('results-panel').waitFor();
    await close();
  });

  it('merges several calendar files into one MBOX file in the output folder, with the run options', async () => {
    const { page, bridge, close } = await screen.open({
      files: THREE,
      settings: { format: 'mbox', outputPath: 'C:\\Users\\u\\Desktop\\ics-export' },
      storage: STORED_KEYS,
      handlers: {
        'plugin:path|resolve_directory': { error: 'no desktop here' },
        pst_merge: { value: { Success: true, MergedFile: 'C:/Users/u/Desktop/ics-export/merged.mbox', TotalMessages: 9 } },
      },
    });
    await page.getByRole('button', { name: 'Export All Files' }).click();
    await page.getByTestId('results-panel').waitFor();
    const [merge] = await callsOf(bridge, 'pst_merge');
    assert.deepEqual(merge.inputFiles, ['/data/a.ics', '/data/b.ics', '/data/c.ics']);
    assert.match(merge.outputFilePath, /^C:\/Users\/u\/Desktop\/ics-export\/merged_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.mbox$/);
    assert.equal(merge.options.includeAttachments, true);
    assert.equal(merge.options.resume, false);
    assert.equal('filenameTemplate' in merge.options, false);
    assert.equal((await callsOf(bridge, 'pst_convert')).length, 0);
    // The row names the file the engine wrote, which is the next free name when the chosen one was taken.
    assert.deepEqual(await page.getByTestId('result-row').locator('span').allTextContents(), [
      'merged.mbox',
      'Successfully merged MBOX files',
    ]);
    assert.equal(await page.getByTestId('row-problems').count(), 0);
    assert.deepEqual(await storedKeys(page), [null, null]);
    await close();
  });

  it('neither pauses nor cancels a finished run during a merge', async () => {
    const { page, bridge, alerts, close } = await startBatch(screen, THREE, 'mbox', { pst_merge: { defer: true } });
    await bridge.waitForCall('pst_merge');
    await page.getByRole('button', { name: 'Pause' }).click();
    await settle(page);
    assert.deepEqual(alerts, ['No active conversion to pause']);
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByText('Conversion cancelled by user').waitFor();
    assert.deepEqual(await callsOf(bridge, 'pst_cancel'), []);
    await bridge.resolve('pst_merge', { Success: true });
    await settle(page);
    assert.equal(await page.getByTestId('results-panel').count(), 0);
    assert.equal(await page.getByTestId('error-text').textContent(), 'Conversion cancelled by user');
    await close();
  });

  it('reports a failed merge as a failure and keeps the last conversion', async () => {
    const cases = [
      // A rejection is a plain text without a message: the screen's own text stands for it.
      [{ error: 'CalyvexEngine not found at /opt/calyvexEngine' }, 'Failed to merge MBOX files'],
      [{ value: { error: 'Backend command failed: killed' } }, 'Backend command failed: killed'],
      [{ value: { Success: false, Error: 'No input file could be read', Errors: ['/data/a.ics: unreadable'] } }, 'No input file could be read'],
      [{ value: { Success: false } }, 'Failed to merge MBOX files'],
      [{ value: { Success: false, error: 'disk full', Error: 'disk full' } }, 'disk full'],
    ];
    for (const [answer, shown] of cases) {
      const { page, close } = await screen.open({
        files: THREE.slice(0, 2),
        settings: { format: 'mbox' },
        storage: STORED_KEYS,
        handlers: { pst_merge: answer },
      });
      await waitForOutputFolder(page);
      await page.getByRole('button', { name: 'Export All Files' }).click();
      await page.getByTestId('error-panel').waitFor();
      assert.equal(await page.getByTestId('error-text').textContent(), shown, JSON.stringify(answer));
      assert.equal(await page.getByTestId('results-panel').count(), 0);
      assert.deepEqual(await storedKeys(page), Object.values(STORED_KEYS));
      // The start buttons come back beside "Convert More Files".
      assert.equal(await page.getByRole('button', { name: 'Export All Files' }).count(), 1);
      assert.equal(await page.getByRole('button', { name: 'Convert More Files' }).count(), 1);
      await close();
    }
  });

  it('shows a merge that wrote nothing as a failure and one that left something out as a partial success', async () => {
    const written = `${DEFAULT_OUTPUT}/merged_2024-05-02T08-15-30 (2).mbox`;
    const cases = [
      {
        answer: { Success: true, MergedFile: '', TotalMessages: 0, InputFiles: 2, Errors: [], Message: 'No items matched the filters' },
        error: 'No items matched the filters',
      },
      {
        answer: {
          Success: true,
          MergedFile: written,
          TotalMessages: 6,
          InputFiles: 1,
          Errors: ['/data/b.ics: Cannot open calendar file: No such file or directory'],
          Message: 'Merged 6 items from 1 files',
        },
        row: ['merged_2024-05-02T08-15-30 (2).mbox', 'Merged 6 items from 1 files'],
        problems: ['Partial success with 1 problem', '/data/b.ics: Cannot open calendar file: No such file or directory'],
      },
      {
        answer: {
          Success: true,
          MergedFile: written,
          TotalMessages: 16,
          InputFiles: 2,
          Errors: ['4f2a09c1d7e3b5a6: Attachment data is corrupt'],
          Message: 'Merged 16 items from 2 files',
        },
        row: ['merged_2024-05-02T08-15-30 (2).mbox', 'Merged 16 items from 2 files'],
        problems: ['Partial success with 1 problem', '4f2a09c1d7e3b5a6: Attachment data is corrupt'],
      },
    ];
    for (const { answer, error, row, problems } of cases) {
      const { page, close } = await startBatch(screen, THREE.slice(0, 2), 'mbox', { pst_merge: { value: answer } });
      const context = JSON.stringify(answer);
      if (error) {
        await page.getByTestId('error-panel').waitFor();
        assert.equal(await page.getByTestId('error-text').textContent(), error, context);
        assert.equal(await page.getByTestId('results-panel').count(), 0, context);
      } else {
        await page.getByTestId('results-panel').waitFor();
        assert.deepEqual(await page.getByTestId('result-row').locator('> span').allTextContents(), row, context);
        assert.deepEqual(
          [await page.getByTestId('row-problems-heading').textContent(), ...(await page.getByTestId('row-problem').allTextContents())],
          problems,
          context,
        );
        assert.equal(await page.getByTestId('error-panel').count(), 0, context);
      }
      await close();
    }
  });

  it('shows the problems a converted file met on its row, in the engine words', async () => {
    const answers = {
      '/data/a.ics': { Success: true, HasErrors: false, Errors: [], TotalConverted: 4 },
      '/data/b.ics': { Success: true, HasErrors: true, Errors: ['Réunion d’équipe (9c1d7e3b5a64f2a0): Attachment data is corrupt (agenda.pdf)'], TotalConverted: 3 },
      '/data/c.ics': {
        Success: true,
        PartialSuccess: true,
        HasErrors: true,
        Errors: ['Board meeting (1b2c3d4e5f607182): Item too large to read', '2b2c3d4e5f607182: Item too large to read'],
        TotalConverted: 5,
      },
    };
    const files = Object.keys(answers).map((path) => readyFile(path.slice(6)));
    const { page, close } = await screen.open({ files, settings: { format: 'eml' }, handlers: { pst_convert: { value: null } } });
    await page.evaluate((table) => window.__CALYVEX_MOCK__.handle('pst_convert', (args) => table[args.pstFilePath]), answers);
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Export All Files' }).click();
    await page.getByTestId('results-panel').waitFor();

    const rows = page.getByTestId('result-row');
    assert.deepEqual(await page.getByTestId('result-outcome').allTextContents(), ['4', '3', '5']);
    assert.equal(await rows.nth(0).getByTestId('row-problems').count(), 0);
    assert.equal(await rows.nth(1).getByTestId('row-problems-heading').textContent(), 'Completed with 1 problem');
    assert.deepEqual(await rows.nth(1).getByTestId('row-problem').allTextContents(), answers['/data/b.ics'].Errors);
    assert.deepEqual(await rows.nth(2).getByTestId('row-problem').allTextContents(), answers['/data/c.ics'].Errors);
    assert.equal(await rows.nth(2).getByTestId('row-problems-heading').textContent(), 'Partial success with 2 problems');
    assert.equal(await page.getByTestId('error-panel').count(), 0);
    await close();
  });

  it('resumes each interrupted run in its own format, folder and options, and leaves other checkpoints alone', async () => {
    const checkpoint = (file, run) => ({
      CheckpointPath: `/state/Fennoway/checkpoints/${file.replace('.ics', '')}_checkpoint.json`,
      NextIndex: 41,
      TotalItems: 90,
      ...run,
    });
    const details = {
      // Interrupted as EML into a folder of its own, with attachments saved separately.
      '/data/a.ics': checkpoint('a.ics', { InputPath: '/data/a.ics', Format: 'EML', OutputDirectory: '/out/eml' }),
      // Interrupted as CSV; the options it started with are not known any more.
      '/data/b.ics': checkpoint('b.ics', { InputPath: '/data/b.ics', Format: 'CSV', OutputDirectory: '/out/csv' }),
      // The checkpoint of another file of the same name in another folder.
      '/data/c.ics': checkpoint('c.ics', { InputPath: '/elsewhere/c.ics', Format: 'MBOX', OutputDirectory: '/out/mbox' }),
      '/data/d.ics': null,
    };
    const remembered = { format: 'EML', outputPath: '/out/eml', options: { includeAttachments: true, saveAttachmentsSeparately: true, resume: false } };
    const files = Object.keys(details).map((path) => readyFile(path.slice(6)));
    const { page, bridge, close } = await screen.open({
      files,
      settings: { format: 'pst' },
      storage: { lastConversionRunSettings: JSON.stringify({ '/data/a.ics': remembered }) },
      handlers: {
        pst_resume_available: { value: details['/data/a.ics'].CheckpointPath },
        pst_resume_details: { value: null },
        pst_convert: { value: { Success: true, TotalConverted: 90, Resumed: true, Message: 'Converted 90 items (resumed from item 41)' } },
      },
    });
    await page.evaluate((table) => window.__CALYVEX_MOCK__.handle('pst_resume_details', (args) => table[args.pstFilePath]), details);
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Resume Conversion' }).click();
    await page.getByTestId('results-panel').waitFor();

    const calls = await callsOf(bridge, 'pst_convert');
    assert.deepEqual(
      calls.map((args) => [args.pstFilePath, args.format, args.outputDirectory, args.options.resume]),
      [
        ['/data/a.ics', 'EML', '/out/eml', true],
        ['/data/b.ics', 'CSV', '/out/csv', true],
      ],
    );
    assert.equal(calls[0].options.saveAttachmentsSeparately, true);
    assert.equal(calls[1].options.saveAttachmentsSeparately, false);
    assert.deepEqual(await page.getByTestId('row-note').allTextContents(), [
      'Resumed the EML conversion into /out/eml',
      'Resumed the CSV conversion into /out/csv, with the options on the screen',
    ]);
    // Completed runs need their settings no more.
    assert.equal(await page.evaluate(() => localStorage.getItem('lastConversionRunSettings')), '{}');
    await page.getByRole('button', { name: 'Convert More Files' }).click();
    assert.equal(await page.getByRole('button', { name: 'Resume Conversion' }).isDisabled(), true);
    await close();
  });

  it('starts nothing on a resume when no ready file has an interrupted run of its own', async () => {
    const { page, bridge, close } = await screen.open({
      files: [readyFile('a.ics')],
      settings: { format: 'ics' },
      handlers: {
        pst_resume_available: { value: '/state/Fennoway/checkpoints/a_checkpoint.json' },
        pst_resume_details: { value: { CheckpointPath: '/state/Fennoway/checkpoints/a_checkpoint.json', Error: 'Checkpoint has no text Format' } },
      },
    });
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Resume Conversion' }).click();
    await page.getByText('No interrupted conversion of the ready files was found.').waitFor();
    assert.equal((await callsOf(bridge, 'pst_convert')).length, 0);
    await close();
  });

  it('offers to resume without files when the engine log has lines, and then asks for files', async () => {
    const { page, close } = await screen.open({ handlers: { pst_read_logs: { value: ['a line'] } } });
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Resume Conversion' }).click();
    await page.getByText('No valid PST files selected for conversion').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Start Conversion' }).isDisabled(), true);
    await close();
  });
});
