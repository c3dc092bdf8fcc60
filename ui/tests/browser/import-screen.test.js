import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { callsOf, servedFrame } from './frame-page.js';

const SECOND = 1000;

const entry = (name, size = 2048, folder = '/home/u/Documents') => ({
  name,
  path: `${folder}/${name}`,
  size,
  last_modified: 1700000000,
});

/** Answers a command by one of its arguments: { value } resolves, { error } rejects with that text. */
async function answerBy(page, command, key, answers) {
  await page.evaluate(
    ([name, argument, table]) => {
      window.__CALYVEX_MOCK__.handle(name, (args) => {
        const answer = table[args[argument]];
        if (!answer) return Promise.reject(`no answer for ${args[argument]}`);
        return 'error' in answer ? Promise.reject(answer.error) : answer.value;
      });
    },
    [command, key, answers],
  );
}

/** Waits, polling, until the test's own condition holds. */
async function until(condition, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** Resolves the oldest waiting call of a deferred command once the page has made it. */
async function resolveWhenCalled(page, name, value) {
  await page.waitForFunction((n) => window.__CALYVEX_MOCK__.pending(n).length > 0, name);
  await page.evaluate(([n, v]) => window.__CALYVEX_MOCK__.resolve(n, v), [name, value]);
}

describe('the Import screen', () => {
  const frame = servedFrame();

  // The screen with the page's clock held, so that the automatic detection starts only when a test moves it on.
  async function openImport(handlers = {}) {
    const opened = await frame.open({ clock: true, handlers: { 'plugin:fs|stat': { value: { size: 0 } }, ...handlers } });
    const alerts = [];
    opened.page.on('dialog', (dialog) => {
      alerts.push(dialog.message());
      dialog.accept();
    });
    return { ...opened, alerts };
  }

  const importedRows = (page) => page.getByTestId('imported-table').locator('tbody tr');
  async function rowTexts(page) {
    return importedRows(page).evaluateAll((rows) =>
      rows.map((row) => [...row.querySelectorAll('td')].slice(0, 4).map((cell) => cell.innerText.trim())),
    );
  }
  const waitForRows = (page, count) =>
    page.waitForFunction(
      (n) => document.querySelectorAll('[data-testid="imported-table"] tbody tr:not([data-status="validating"])').length === n,
      count,
    );

  async function startAutoDetection(page, bridge) {
    await page.clock.runFor(SECOND);
    return (await bridge.waitForCall('detect_outlook_pst_files')).detectionId;
  }

  it('follows only its own run: progress, items and the final list, and ends its subscriptions', async () => {
    const { page, bridge, alerts, close } = await openImport({ detect_outlook_pst_files: { defer: true } });
    await page.getByTestId('mode-detection').check();
    await page.clock.runFor(SECOND - 1);
    assert.deepEqual(await callsOf(bridge, 'detect_outlook_pst_files'), [], 'nothing before one second');
    const id = await startAutoDetection(page, bridge);
    assert.match(id, /^detection-\d+-0\.\d+$/);
    assert.deepEqual((await callsOf(bridge, 'detect_outlook_pst_files'))[0].window, { label: 'main' });

    await bridge.emit('detect-progress', { detectionId: 'detection-other', current: 5, total: 9, message: 'x' });
    await bridge.emit('detect-progress', { detectionId: id, current: 2, total: 9, message: 'Scanning: /home/u/Desktop' });
    await page.getByTestId('detection-locations').waitFor();
    assert.equal(await page.getByTestId('detection-locations').textContent(), 'Scanning 2 of 9 locations');
    assert.equal(await page.getByTestId('detection-percent').textContent(), '22%');
    assert.equal(await page.getByTestId('detection-message').textContent(), 'Scanning: /home/u/Desktop');

    await bridge.emit('detect-item', { detectionId: 'detection-other', item: entry('other.ics') });
    await bridge.emit('detect-item', { detectionId: id, item: entry('a.ics', 0) });
    await bridge.emit('detect-item', { detectionId: id, item: entry('b.ics', 1536) });
    // The first file shows at once, the next with the batch of its interval.
    await page.clock.runFor(100);
    await page.getByTestId('detected-table').waitFor();
    const cells = await page
      .getByTestId('detected-table')
      .locator('tbody tr')
      .evaluateAll((rows) => rows.map((row) => [...row.querySelectorAll('td')].slice(1).map((c) => c.innerText.trim())));
    assert.deepEqual(cells, [
      ['a.ics', '/home/u/Documents/a.ics', 'N/A'],
      ['b.ics', '/home/u/Documents/b.ics', '1.5 KB'],
    ]);
    assert.equal(await page.getByRole('button', { name: 'Detecting...' }).isDisabled(), true);

    // A run that ends with nothing leaves what its events brought.
    await bridge.resolve('detect_outlook_pst_files', []);
    await page.getByRole('button', { name: 'Rescan' }).waitFor();
    assert.equal(await page.getByTestId('detected-table').locator('tbody tr').count(), 2);
    assert.equal(await page.getByRole('button', { name: 'Detect Files' }).isEnabled(), true);
    assert.equal(await page.evaluate(() => window.__CALYVEX_MOCK__.listenerCount('detect-item')), 0);
    assert.equal(await page.evaluate(() => window.__CALYVEX_MOCK__.listenerCount('detect-progress')), 0);

    // The count of detected files shows in manual mode too.
    await page.getByTestId('mode-manual').check();
    assert.equal(await page.getByTestId('detected-badge').textContent(), '2 file found');
    assert.deepEqual(alerts, []);
    await close();
  });

  it('takes thousands of found files in a few batches and answers the user while they arrive', async () => {
    const { page, bridge, close } = await openImport({ detect_outlook_pst_files: { defer: true } });
    await page.getByTestId('mode-detection').check();
    const id = await startAutoDetection(page, bridge);
    // Every change of the table's rows is one render that reached the page.
    await page.evaluate(() => {
      window.__tableCommits = 0;
      new MutationObserver(() => window.__tableCommits++).observe(document.body, { childList: true, subtree: true });
    });
    const FILES = 5000;
    const deliver = (from, to) =>
      page.evaluate(
        ([detectionId, first, last]) =>
          // One event a task, as the shell delivers them.
          new Promise((resolve) => {
            const channel = new MessageChannel();
            let next = first;
            channel.port1.onmessage = () => {
              window.__CALYVEX_MOCK__.emit('detect-item', {
                detectionId,
                item: { name: `f${next}.ics`, path: `/home/u/Documents/f${next}.ics`, size: 100 + next },
              });
              next += 1;
              if (next < last) channel.port2.postMessage(null);
              else resolve();
            };
            channel.port2.postMessage(null);
          }),
        [id, from, to],
      );
    await deliver(0, FILES / 2);
    // Halfway the page still takes input: a row is ticked and the search box typed in.
    await page.getByTestId('detected-table').locator('tbody tr').first().click();
    await page.getByRole('button', { name: 'Import Selected Files (1)' }).waitFor();
    await deliver(FILES / 2, FILES);
    const commitsBefore = await page.evaluate(() => window.__tableCommits);
    await page.getByPlaceholder('Search by file name or path...').fill('f4999');
    await page.clock.runFor(100);
    await page.getByText(/^Found 1 ICS file/).waitFor();
    await page.getByPlaceholder('Search by file name or path...').fill('');
    await page.getByText(`Found ${FILES} ICS file(s) on your system:`).waitFor();
    assert.equal(await page.getByTestId('detected-table').locator('tbody tr').count(), FILES);
    // The held clock lets no batch interval end during the delivery: the rows came as two renders, the first file
    // and then everything else, and not one render per file.
    assert.ok(commitsBefore < 20, `${commitsBefore} renders during the delivery`);
    await bridge.resolve('detect_outlook_pst_files', []);
    await page.getByRole('button', { name: 'Rescan' }).waitFor();
    await close();
  });

  it('keeps what arrived when cancelled, silently, and alerts any other failure', async () => {
    const { page, bridge, alerts, consoleLines, close } = await openImport({
      detect_outlook_pst_files: { defer: true },
      cancel_detection: { value: null },
    });
    await page.getByTestId('mode-detection').check();
    const id = await startAutoDetection(page, bridge);
    await bridge.emit('detect-item', { detectionId: id, item: entry('kept.ics') });
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    assert.deepEqual(await bridge.waitForCall('cancel_detection'), { detectionId: id });
    await bridge.reject('detect_outlook_pst_files', 'Detection cancelled');
    await page.getByRole('button', { name: 'Rescan' }).waitFor();
    assert.deepEqual(await page.getByTestId('detected-table').locator('tbody tr').evaluateAll((r) => r.map((x) => x.dataset.path)), [
      '/home/u/Documents/kept.ics',
    ]);
    assert.deepEqual(alerts, []);

    // A cancel before anything of the new run has arrived leaves an empty list: the progress panel shows, and its
    // own button cancels the same run.
    await page.getByRole('button', { name: 'Detect Files' }).click();
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.getByRole('button', { name: 'Cancel Detection' }).click();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.filter((c) => c.name === 'cancel_detection').length === 3);
    const cancels = (await callsOf(bridge, 'cancel_detection')).map((args) => args.detectionId);
    const runs = (await callsOf(bridge, 'detect_outlook_pst_files')).map((args) => args.detectionId);
    assert.notEqual(runs[1], id);
    assert.deepEqual(cancels, [id, runs[1], runs[1]]);
    await bridge.reject('detect_outlook_pst_files', 'Detection cancelled');
    await page.getByTestId('nothing-detected').waitFor();

    await page.getByRole('button', { name: 'Detect Files' }).click();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.pending('detect_outlook_pst_files').length === 1);
    await bridge.reject('detect_outlook_pst_files', 'Failed to start: no roots');
    await page.waitForFunction(() => !document.querySelector('[data-testid="detection-progress"]'));
    assert.deepEqual(alerts, ['Error detecting Outlook PST files: Failed to start: no roots']);
    assert.ok(consoleLines.some((line) => line.startsWith('Error detecting Outlook PST files:')), consoleLines);
    await close();
  });

  it('empties the list on Rescan before the new run, and keeps it when the cache cannot be cleared', async () => {
    const { page, bridge, alerts, close } = await openImport({
      detect_outlook_pst_files: { value: [entry('a.ics'), entry('b.ics')] },
      clear_pst_cache: { error: 'Failed to clear cache' },
    });
    await page.getByTestId('mode-detection').check();
    await startAutoDetection(page, bridge);
    await page.getByRole('button', { name: 'Rescan' }).click();
    await until(() => alerts.length > 0);
    assert.deepEqual(alerts, ['Error clearing cache: Failed to clear cache']);
    assert.equal(await page.getByTestId('detected-table').locator('tbody tr').count(), 2);
    assert.equal((await callsOf(bridge, 'detect_outlook_pst_files')).length, 1);

    await bridge.answer('clear_pst_cache', { value: null });
    await bridge.answer('detect_outlook_pst_files', { defer: true });
    await page.getByRole('button', { name: 'Rescan' }).click();
    await bridge.waitForCall('clear_pst_cache');
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.pending('detect_outlook_pst_files').length === 1);
    assert.equal(await page.getByTestId('detected-table').count(), 0, 'the old list is gone while the new run searches');
    const names = (await bridge.calls()).map((c) => c.name).filter((n) => /pst_cache|detect_outlook/.test(n));
    assert.deepEqual(names, ['detect_outlook_pst_files', 'clear_pst_cache', 'clear_pst_cache', 'detect_outlook_pst_files']);
    await bridge.resolve('detect_outlook_pst_files', []);
    await page.getByTestId('nothing-detected').waitFor();
    assert.equal(
      await page.getByTestId('nothing-detected').innerText(),
      'No ICS files were found on your system.\nMake sure ICS files exist in standard locations.',
    );
    await close();
  });

  it('selects hidden rows with Select All and imports only paths whose record is still listed', async () => {
    const found = [entry('alpha.ics'), entry('beta.ics'), entry('gamma.ics', 10, '/home/u/Desktop')];
    const { page, bridge, close } = await openImport({
      detect_outlook_pst_files: { value: found },
      clear_pst_cache: { value: null },
      pst_explore: { value: { Folders: [{ Id: '0' }] } },
    });
    await page.getByTestId('mode-detection').check();
    await startAutoDetection(page, bridge);
    await page.getByPlaceholder('Search by file name or path...').fill('DESKTOP');
    assert.equal(
      await page.getByTestId('detected-count').textContent(),
      'Found 1 ICS file(s) on your system: filtered from 3 total files',
    );
    await page.getByRole('button', { name: 'Select All' }).click();
    await page.getByRole('button', { name: 'Import Selected Files (3)' }).waitFor();
    await page.getByRole('button', { name: 'Clear', exact: true }).click();
    await page.getByRole('button', { name: 'Import Selected Files (0)' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Import Selected Files (0)' }).isDisabled(), true);

    // Select in an order of our own, then let a rescan drop two of the records before the import.
    await page.getByPlaceholder('Search by file name or path...').fill('');
    await page.locator('tr[data-path="/home/u/Desktop/gamma.ics"]').click();
    await page.getByRole('checkbox', { name: '/home/u/Documents/alpha.ics' }).check();
    await page.getByRole('button', { name: 'Import Selected Files (2)' }).click();
    await waitForRows(page, 2);
    assert.deepEqual(
      (await callsOf(bridge, 'pst_explore')).map((a) => a.pstFilePath),
      ['/home/u/Desktop/gamma.ics', '/home/u/Documents/alpha.ics'],
    );
    assert.deepEqual(await rowTexts(page), [
      ['gamma.ics', 'Ready', '10 Bytes', '1'],
      ['alpha.ics', 'Ready', '2 KB', '1'],
    ]);
    assert.equal(await page.getByRole('button', { name: 'Import Selected Files (0)' }).count(), 1, 'selection emptied');

    await page.getByRole('button', { name: 'Select All' }).click();
    await bridge.answer('detect_outlook_pst_files', { defer: true });
    await page.getByRole('button', { name: 'Rescan' }).click();
    const runId = await page
      .waitForFunction(() => window.__CALYVEX_MOCK__.pending('detect_outlook_pst_files')[0]?.detectionId)
      .then((handle) => handle.jsonValue());
    await bridge.emit('detect-item', { detectionId: runId, item: entry('beta.ics') });
    await page.getByRole('button', { name: 'Import Selected Files (3)' }).click();
    await waitForRows(page, 3);
    assert.deepEqual(
      (await callsOf(bridge, 'pst_explore')).map((a) => a.pstFilePath).slice(2),
      ['/home/u/Documents/beta.ics'],
    );
    assert.equal(await importedRows(page).count(), 3);
    await close();
  });

  it('validates dropped calendars and words engine errors for ics', async () => {
    const { page, bridge, consoleLines, close } = await openImport();
    await answerBy(page, 'plugin:fs|stat', 'path', {
      '/home/u/Good.ICS': { value: { size: 1024 } },
      '/home/u/broken.ics': { value: { size: 0 } },
      '/home/u/pstarchive/pst/failing.ics': { value: { size: 5 } },
    });
    await answerBy(page, 'pst_explore', 'pstFilePath', {
      '/home/u/Good.ICS': { value: { Folders: [{ Id: '0' }, { Id: '1' }] } },
      '/home/u/broken.ics': { value: { Error: 'Cannot open PST file', Folders: [] } },
      '/home/u/refused.ics': { error: 'invalid args `pstFilePath` for command `pst_explore`' },
      '/home/u/pstarchive/pst/failing.ics': {
        value: { error: 'Backend command failed: PST reader stopped in /home/u/pstarchive/pst/failing.ics' },
      },
      '/home/u/empty.ics': { value: {} },
    });
    await bridge.emit('window:drag-over', { paths: [], position: { x: 5, y: 5 } });
    await page.getByTestId('drag-overlay').waitFor();
    assert.equal(await page.getByTestId('drag-overlay').innerText(), 'Drop ICS files here\nRelease to import your ICS files');
    await bridge.emit('window:drag-leave', null);
    await page.getByTestId('drag-overlay').waitFor({ state: 'detached' });

    await bridge.emit('window:drag-drop', {
      paths: [
        '/home/u/Good.ICS',
        '/home/u/notes.txt',
        'bare.ics',
        '/home/u/broken.ics',
        '/home/u/refused.ics',
        '/home/u/pstarchive/pst/failing.ics',
        '/home/u/empty.ics',
        '/home/u/archive.ics.bak',
      ],
      position: { x: 5, y: 5 },
    });
    await waitForRows(page, 6);
    assert.deepEqual(await rowTexts(page), [
      ['Good.ICS', 'Ready', '1 KB', '2'],
      [
        'bare.ics\nInvalid file path. Please use "Import Files" or "Add Folder" button instead.',
        'Error',
        'N/A',
        'N/A',
      ],
      ['broken.ics\nCannot open ics file', 'Error', 'N/A', 'N/A'],
      ['refused.ics\nFailed to process ICS file', 'Error', 'N/A', 'N/A'],
      [
        'failing.ics\nBackend command failed: ics reader stopped in /home/u/pstarchive/pst/failing.ics',
        'Error',
        '5 Bytes',
        'N/A',
      ],
      ['empty.ics', 'Ready', 'N/A', '0'],
    ]);
    assert.equal(await page.getByTestId('imported-count').textContent(), 'Imported Files (6)');
    const explored = (await callsOf(bridge, 'pst_explore')).map((a) => a.pstFilePath);
    assert.equal(explored.length, 5);
    assert.ok(!explored.includes('bare.ics'), 'a path without a folder is never explored');
    // Dropped files lie outside what the file system lets the page read; their size stays unknown.
    assert.ok(consoleLines.some((line) => line.startsWith('Error getting file size:')), consoleLines);
    await close();
  });

  it('refuses a folder, a named pipe or a device named .ics at once, without asking the engine', async () => {
    const { page, bridge, close } = await openImport({ pst_explore: { value: { Folders: [{ Id: '0' }] } } });
    // What the file system says of each: a folder, a named pipe, a link to /dev/zero (followed), a calendar.
    await answerBy(page, 'plugin:fs|stat', 'path', {
      '/home/u/folder.ics': { value: { isFile: false, isDirectory: true, size: 4096 } },
      '/home/u/pipe.ics': { value: { isFile: false, isDirectory: false, size: 0 } },
      '/home/u/zero.ics': { value: { isFile: false, isDirectory: false, size: 0 } },
      '/home/u/team.ics': { value: { isFile: true, isDirectory: false, size: 2048 } },
    });
    await bridge.emit('window:drag-drop', {
      paths: ['/home/u/folder.ics', '/home/u/pipe.ics', '/home/u/zero.ics', '/home/u/team.ics'],
      position: { x: 1, y: 1 },
    });
    await waitForRows(page, 4);
    const refused = 'Cannot open calendar file: Not a regular file';
    assert.deepEqual(await rowTexts(page), [
      [`folder.ics\n${refused}`, 'Error', '4 KB', 'N/A'],
      [`pipe.ics\n${refused}`, 'Error', 'N/A', 'N/A'],
      [`zero.ics\n${refused}`, 'Error', 'N/A', 'N/A'],
      ['team.ics', 'Ready', '2 KB', '1'],
    ]);
    assert.deepEqual(
      (await callsOf(bridge, 'pst_explore')).map((a) => a.pstFilePath),
      ['/home/u/team.ics'],
    );
    await close();
  });

  it('keeps one entry per path at the end, forgets one removed while it validates, and goes Next only when ready', async () => {
    const { page, bridge, close } = await openImport({ pst_explore: { defer: true } });
    const next = page.getByRole('button', { name: 'Next' });
    const drop = (...paths) => bridge.emit('window:drag-drop', { paths, position: { x: 1, y: 1 } });

    await drop('/home/u/one.ics');
    await page.locator('tr[data-status="validating"]').waitFor();
    assert.deepEqual(await rowTexts(page), [['one.ics\nProcessing...', 'Validating', 'N/A', 'N/A']]);
    assert.equal(await next.isDisabled(), true);
    await page.getByRole('button', { name: 'Remove one.ics' }).click();
    await resolveWhenCalled(page, 'pst_explore', { Folders: [] });
    await page.getByTestId('empty-import-box').waitFor();
    // Time for a wrongly returning entry to show; the page's own timers are held by the clock.
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await importedRows(page).count(), 0, 'a removed entry does not come back');

    await drop('/home/u/a.ics');
    await resolveWhenCalled(page, 'pst_explore', { Error: 'Not an iCalendar file (no BEGIN:VCALENDAR)' });
    await drop('/home/u/b.ics');
    await resolveWhenCalled(page, 'pst_explore', { Folders: [{ Id: '0' }] });
    await waitForRows(page, 2);
    assert.equal(await next.isEnabled(), true);
    await drop('/home/u/a.ics');
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.pending('pst_explore').length === 1);
    await resolveWhenCalled(page, 'pst_explore', { Folders: [{ Id: '0' }] });
    await waitForRows(page, 2);
    assert.deepEqual(
      await importedRows(page).evaluateAll((rows) => rows.map((r) => [r.dataset.path, r.dataset.status])),
      [
        ['/home/u/b.ics', 'ready'],
        ['/home/u/a.ics', 'ready'],
      ],
    );

    await page.getByRole('button', { name: 'Remove b.ics' }).click();
    await page.getByRole('button', { name: 'Remove All' }).click();
    await page.getByTestId('empty-import-box').waitFor();
    assert.equal(await next.isDisabled(), true);
    await drop('/home/u/c.ics');
    await resolveWhenCalled(page, 'pst_explore', { Folders: [] });
    await waitForRows(page, 1);
    await next.click();
    await page.locator('main [data-screen="Explorer"]').waitFor();
    assert.equal(await page.locator('main [data-screen="Import"]').count(), 0);
    await close();
  });

  it('names the remove button of a row in the language of the screen, with the file name as it stands', async () => {
    const { page, bridge, close } = await frame.open({
      clock: true,
      storage: { language: 'de' },
      handlers: { 'plugin:fs|stat': { value: { size: 0 } }, pst_explore: { value: { Folders: [] } } },
    });
    await bridge.emit('window:drag-drop', { paths: ['/home/u/a$&b.ics'], position: { x: 1, y: 1 } });
    await page.getByRole('button', { name: 'a$&b.ics entfernen', exact: true }).click();
    await page.getByTestId('empty-import-box').waitFor();
    await close();
  });

  it('starts no detection when left within the first second', async () => {
    const { page, bridge, close } = await openImport({ pst_explore: { value: { Folders: [] } } });
    await bridge.emit('window:drag-drop', { paths: ['/home/u/a.ics'], position: { x: 1, y: 1 } });
    await waitForRows(page, 1);
    await page.getByRole('button', { name: 'Next' }).click();
    await page.locator('main [data-screen="Explorer"]').waitFor();
    await page.clock.runFor(5 * SECOND);
    assert.deepEqual(await callsOf(bridge, 'detect_outlook_pst_files'), []);
    assert.equal(await page.evaluate(() => window.__CALYVEX_MOCK__.listenerCount('window:drag-drop')), 0);
    await close();
  });

  it('adds picked files and the calendars of a scanned folder, and alerts a failed scan', async () => {
    const { page, bridge, alerts, close } = await openImport({
      'plugin:fs|stat': { value: { size: 4096 } },
      pst_explore: { value: { Folders: [{ Id: '0' }] } },
      scan_folder_for_pst_files: {
        value: [
          { name: 'x.ics', path: '/home/u/cal/x.ics', size: 0, last_modified: 0 },
          { name: 'y.ics', path: '/home/u/cal/deep/y.ics', size: 3, last_modified: 1700000000 },
        ],
      },
    });
    await page.evaluate(() =>
      window.__CALYVEX_MOCK__.handle('plugin:dialog|open', (args) =>
        args.options.directory ? '/home/u/cal' : ['/home/u/picked.ics', '/home/u/second.ics'],
      ),
    );
    await page.getByRole('button', { name: 'Import Files' }).click();
    await waitForRows(page, 2);
    await page.getByRole('button', { name: 'Add Folder' }).click();
    await waitForRows(page, 4);
    assert.deepEqual(await callsOf(bridge, 'plugin:dialog|open'), [
      { options: { multiple: true, filters: [{ name: 'ICS Files', extensions: ['ics'] }] } },
      { options: { directory: true } },
    ]);
    assert.deepEqual(await callsOf(bridge, 'scan_folder_for_pst_files'), [{ folderPath: '/home/u/cal' }]);
    assert.deepEqual(await rowTexts(page), [
      ['picked.ics', 'Ready', '4 KB', '1'],
      ['second.ics', 'Ready', '4 KB', '1'],
      ['x.ics', 'Ready', '4 KB', '1'],
      ['y.ics', 'Ready', '3 Bytes', '1'],
    ]);

    await bridge.answer('scan_folder_for_pst_files', { error: 'Command scan_folder_for_pst_files not allowed by ACL' });
    await page.getByRole('button', { name: 'Add Folder' }).click();
    await until(() => alerts.length > 0);
    assert.deepEqual(alerts, ['Error scanning folder: Command scan_folder_for_pst_files not allowed by ACL']);
    await close();
  });

  it('resizes the detected table between 100 and 600 pixels', async () => {
    const { page, bridge, close } = await openImport({
      detect_outlook_pst_files: { value: [entry('a.ics')] },
      pst_explore: { value: { Folders: [] } },
    });
    await page.getByTestId('mode-detection').check();
    await startAutoDetection(page, bridge);
    assert.equal(await page.getByTestId('table-resize-handle').count(), 0, 'no handle without imported files');
    await page.getByRole('button', { name: 'Select All' }).click();
    await page.getByRole('button', { name: 'Import Selected Files (1)' }).click();
    const handle = page.getByTestId('table-resize-handle');
    await handle.waitFor();
    const height = () => page.getByTestId('detected-table').evaluate((box) => box.getBoundingClientRect().height);
    assert.equal(await height(), 200);
    const dragBy = async (dy) => {
      const box = await handle.boundingBox();
      await page.mouse.move(box.x + 10, box.y + 2);
      await page.mouse.down();
      await page.mouse.move(box.x + 10, box.y + 2 + dy, { steps: 4 });
      await page.mouse.up();
    };
    await dragBy(-60);
    assert.equal(await height(), 140);
    await dragBy(-500);
    assert.equal(await height(), 100);
    await dragBy(300);
    assert.equal(await height(), 400);
    await close();
  });
});
