import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { callsOf, readyFile, servedConversionScreen, waitForCalls, waitForOutputFolder } from './convert-page.js';

describe('the conversion screen settings', () => {
  const screen = servedConversionScreen();

  it('sends the store defaults as the exact options of a run', async () => {
    const { page, bridge, close } = await screen.open({
      files: [readyFile('team.ics')],
      handlers: { pst_convert: { value: { Success: true, TotalConverted: 3 } } },
    });
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Export File' }).click();
    const [args] = await waitForCalls(page, 'pst_convert', 1);
    assert.deepEqual(args, {
      pstFilePath: '/data/team.ics',
      format: 'PST',
      outputDirectory: '/home/user/Desktop/ics-export',
      messageId: 'all',
      options: {
        includeAttachments: true,
        removeDuplicateMessages: false,
        migrateWithoutAttachments: false,
        splitResultantPst: false,
        maxPstSize: '',
        splitByFolder: false,
        saveAttachmentsSeparately: false,
        createSinglePdfPerFolder: false,
        dateFilterEnabled: false,
        startDate: null,
        endDate: null,
        folderFilterEnabled: false,
        folderName: '',
        resume: false,
      },
    });
    await page.getByTestId('results-panel').waitFor();
    assert.equal(await page.getByTestId('result-outcome').textContent(), '3');
    assert.equal((await callsOf(bridge, 'pst_merge')).length, 0);
    await close();
  });

  it('shows only the tiles and a disabled Start Conversion without files', async () => {
    const { page, close } = await screen.open();
    await waitForOutputFolder(page);
    assert.equal(await page.locator('[data-format]').count(), 10);
    assert.deepEqual(await page.locator('[data-format]').evaluateAll((tiles) => tiles.map((tile) => tile.dataset.format)), [
      'pst', 'eml', 'emlx', 'mbox', 'msg', 'pdf', 'csv', 'ics', 'png', 'html',
    ]);
    assert.equal(await page.getByTestId('selected-files').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Start Conversion' }).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Next' }).isDisabled(), true);
    await close();
  });

  it('lists the ready files only, and offers to export them all', async () => {
    const broken = { ...readyFile('broken.ics'), status: 'error', error: 'unreadable' };
    const { page, close } = await screen.open({ files: [readyFile('a.ics'), broken, readyFile('b.ics')] });
    assert.equal(await page.getByRole('heading', { name: 'Selected Files (2)' }).count(), 1);
    assert.deepEqual(await page.getByTestId('selected-files').locator('li').allTextContents(), ['a.ics', 'b.ics']);
    assert.equal(await page.getByRole('button', { name: 'Export All Files' }).count(), 1);
    await close();
  });

  it('writes each option back into the whole options record, and shows the controls of the chosen format', async () => {
    const { page, close } = await screen.open({ files: [readyFile('a.ics')] });
    const options = () => page.evaluate(() => window.__APP_STORE__.exportSettings.options);
    const before = await options();
    await page.getByLabel('Remove duplicate messages').check();
    assert.deepEqual(await options(), { ...before, removeDuplicateMessages: true });

    await page.getByLabel('Split Resultant PST').check();
    const size = page.getByPlaceholder('Enter maximum size in MB');
    for (const [typed, stored] of [['12.5', 12], ['0', 0], ['', '']]) {
      await size.fill(typed);
      assert.equal((await options()).maxPstSize, stored, typed);
    }
    assert.equal(await page.getByLabel('Create Single PDF').count(), 0);

    await page.locator('[data-format="pdf"]').click();
    assert.equal(await page.evaluate(() => window.__APP_STORE__.exportSettings.format), 'pdf');
    assert.equal(await page.getByLabel('Split Resultant PST').count(), 0);
    assert.equal(await page.getByPlaceholder('Enter maximum size in MB').count(), 0);
    await page.getByLabel('Create Single PDF').check();
    assert.deepEqual(await options(), {
      ...before,
      removeDuplicateMessages: true,
      splitResultantPst: true,
      maxPstSize: '',
      createSinglePdfPerFolder: true,
    });
    await page.locator('[data-format="pst"]').click();
    assert.equal(await page.getByLabel('Split Resultant PST').isChecked(), true);
    await close();
  });

  it('takes a date typed key by key, and closes the picker on the day chosen without covering the actions', async () => {
    const { page, close } = await screen.open({ files: [readyFile('a.ics')] });
    await waitForOutputFolder(page);
    const range = () => page.evaluate(() => window.__APP_STORE__.exportSettings.filters.dateRange);
    await page.getByLabel('Apply Date Filters').check();
    const start = page.locator('input[name="startDate"]');
    await start.click();
    await page.keyboard.type('2024-05-0');
    // Half a day is not a day: nothing is stored until the last digit.
    assert.equal((await range()).start ?? '', '');
    await page.keyboard.type('2');
    assert.equal((await range()).start, '2024-05-02');
    await page.keyboard.press('Tab');
    assert.equal(await start.inputValue(), '2024-05-02');

    await page.locator('input[name="endDate"]').fill('2024-06-20');
    await page.getByTestId('endDate-picker').click();
    await page.getByTestId('endDate-month').locator('[data-day="2024-06-10"]').click();
    assert.equal((await range()).end, '2024-06-10');
    assert.equal(await page.getByTestId('endDate-month').count(), 0);
    // The button under the filter takes the next click: nothing lies over it.
    const button = page.getByRole('button', { name: 'Export File' });
    const onTop = await button.evaluate((element) => {
      element.scrollIntoView({ block: 'center' });
      const box = element.getBoundingClientRect();
      return element.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
    });
    assert.equal(onTop, true);
    // Typing a day that does not exist stores nothing new.
    await page.locator('input[name="endDate"]').fill('2024-02-30');
    assert.equal((await range()).end, '2024-06-10');
    await close();
  });

  it('warns about a reversed date range only while the filter is on, and refuses to run it', async () => {
    const { page, bridge, close } = await screen.open({ files: [readyFile('a.ics')] });
    await waitForOutputFolder(page);
    const warning = page.getByText('Start date must be before end date.');
    assert.equal(await page.locator('input[name="startDate"]').isDisabled(), true);
    await page.getByLabel('Apply Date Filters').check();
    await page.locator('input[name="startDate"]').fill('2024-05-02');
    await page.locator('input[name="endDate"]').fill('2024-05-01');
    assert.equal(await warning.count(), 1);
    assert.deepEqual(await page.evaluate(() => window.__APP_STORE__.exportSettings.filters.dateRange), {
      start: '2024-05-02',
      end: '2024-05-01',
    });
    await page.getByRole('button', { name: 'Export File' }).click();
    assert.equal(await page.getByTestId('error-text').textContent(), 'Start date must be before end date.');
    assert.equal((await callsOf(bridge, 'pst_convert')).length, 0);

    await page.getByRole('button', { name: 'Convert More Files' }).click();
    await page.getByLabel('Apply Date Filters').uncheck();
    assert.equal(await warning.count(), 0);
    await close();
  });

  it('chooses the output folder in the folder dialog; a closed or failed dialog keeps it', async () => {
    const { page, bridge, consoleLines, close } = await screen.open({
      handlers: { 'plugin:dialog|open': { value: '/home/user/exports' } },
    });
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Browse' }).click();
    await waitForOutputFolder(page, '/home/user/exports');
    assert.deepEqual(await bridge.waitForCall('plugin:dialog|open'), { options: { directory: true } });

    await bridge.answer('plugin:dialog|open', { value: null });
    await page.getByRole('button', { name: 'Browse' }).click();
    await waitForCalls(page, 'plugin:dialog|open', 2);
    await bridge.answer('plugin:dialog|open', { error: 'dialogs are not available here' });
    await page.getByRole('button', { name: 'Browse' }).click();
    await page.getByText('Failed to select output directory').waitFor();
    assert.equal(await page.locator('input[name="outputPath"]').inputValue(), '/home/user/exports');
    assert.ok(consoleLines.some((line) => line.startsWith('Error selecting output directory:')));
    await close();
  });

  it('checks the output folder first and starts nothing without one', async () => {
    const { page, bridge, close } = await screen.open({
      files: [readyFile('a.ics')],
      settings: { format: '' },
      handlers: {
        'plugin:path|resolve_directory': { error: 'no desktop here' },
        pst_resume_available: { value: '/state/Fennoway/checkpoints/a_checkpoint.json' },
      },
    });
    await bridge.waitForCall('pst_resume_available');
    assert.equal(await page.getByRole('button', { name: 'Export File' }).isDisabled(), true);
    // "Resume Conversion" is not locked by the settings: its handler's checks speak, the output folder first.
    await page.getByRole('button', { name: 'Resume Conversion' }).click();
    await page.getByText('Please select an output directory').waitFor();
    await page.getByRole('button', { name: 'Convert More Files' }).click();
    await page.evaluate(() => window.__APP_STORE__.updateExportSettings({ outputPath: '/out' }));
    await page.getByRole('button', { name: 'Resume Conversion' }).click();
    await page.getByText('Please select a conversion format').waitFor();
    assert.equal((await callsOf(bridge, 'pst_convert')).length, 0);
    await close();
  });

  it('locks every setting and the way back while a run is under way', async () => {
    const { page, bridge, close } = await screen.open({
      files: [readyFile('a.ics')],
      handlers: { pst_convert: { defer: true } },
    });
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Export File' }).click();
    await bridge.waitForCall('pst_convert');
    const format = () => page.evaluate(() => window.__APP_STORE__.exportSettings.format);
    await page.locator('[data-format="html"]').click({ force: true });
    assert.equal(await format(), 'pst');
    for (const name of ['includeAttachments', 'removeDuplicateMessages', 'useDateFilter', 'startDate', 'output-format']) {
      const disabled = await page.locator(`input[name="${name}"]`).evaluateAll((inputs) => inputs.every((input) => input.disabled));
      assert.equal(disabled, true, name);
    }
    assert.equal(await page.getByRole('button', { name: 'Browse' }).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Previous' }).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Export File' }).count(), 0);
    await bridge.resolve('pst_convert', { Success: true });
    await page.getByTestId('results-panel').waitFor();
    await page.getByRole('button', { name: 'Previous' }).click();
    assert.equal(await page.evaluate(() => window.__APP_STORE__.currentScreen), 'explorer');
    await close();
  });

  it('reads its texts in the chosen language', async () => {
    const { page, close } = await screen.open({ files: [readyFile('a.ics')], storage: { language: 'de' } });
    assert.equal(await page.getByRole('heading', { name: 'Exporttyp auswählen' }).count(), 1);
    assert.equal(await page.getByRole('heading', { name: 'Ausgewählte Dateien (1)' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Durchsuchen' }).count(), 1);
    assert.equal(await page.getByPlaceholder('JJJJ-MM-TT', { exact: true }).count(), 2);
    await close();
  });
});
