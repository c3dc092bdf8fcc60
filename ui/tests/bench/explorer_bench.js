/**
 * Reports (never asserts) how long the Explorer takes to show every item of a large calendar, beside the engine's own
 * extract time on the same file. The engine's item lines are played to the built test page through the mock bridge,
 * one event per task as the shell delivers them; the clock runs from the load's start to the last row on screen.
 *
 *   node tests/bench/explorer_bench.js [engine] [calendar]
 */
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { FRAME_HANDLERS } from '../browser/frame-page.js';
import { launchBrowser, openPage, serveDist } from '../browser/harness.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const engine = process.argv[2] || path.resolve(here, '../../../build/bin/calyvexEngine');
const calendar =
  process.argv[3] || path.resolve(here, '../../../../shared/corpus/python-recurring-ical-events/issue42.ics');

function runEngine(args) {
  const started = process.hrtime.bigint();
  const run = spawnSync(engine, args, { encoding: 'utf8', maxBuffer: 1 << 30 });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (run.status !== 0) throw new Error(`${engine} ${args.join(' ')} failed: ${run.stderr.slice(0, 300)}`);
  return { run, seconds };
}

const tree = JSON.parse(runEngine(['explore', calendar]).run.stdout);
const folder = tree.Folders[0];
const { run, seconds: engineSeconds } = runEngine(['extract', calendar, folder.Id]);
const items = run.stderr
  .split('\n')
  .filter((line) => line.startsWith('ITEM:'))
  .map((line) => JSON.parse(line.slice(5)));
const answer = JSON.parse(run.stdout);

const server = await serveDist(path.resolve(here, '../browser/seeded-page/dist'));
const chromium = await launchBrowser();
try {
  const file = { id: 'bench', name: path.basename(calendar), path: calendar, size: 0, status: 'ready', folderTree: tree };
  const { page, close } = await openPage(chromium.browser, {
    handlers: { ...FRAME_HANDLERS, pst_extract_folder: { defer: true } },
  });
  await page.addInitScript((seed) => (window.__STORE_SEED__ = seed), { pstFiles: [file], selectedFile: file, folderTree: tree });
  await page.goto(server.origin + '/');
  await page.waitForFunction(() => window.__CALYVEX_MOCK__.pending('pst_extract_folder').length === 1, null, { timeout: 60000 });
  const shownSeconds = await page.evaluate(
    ([events, final, folderId, filePath]) =>
      new Promise((resolve) => {
        const mock = window.__CALYVEX_MOCK__;
        const started = performance.now();
        const rows = () => document.querySelectorAll('[data-testid="message-row"]').length;
        const watch = () => (rows() >= events.length ? resolve((performance.now() - started) / 1000) : requestAnimationFrame(watch));
        mock.emit('extract-started', { extractionId: 'extract_bench', pstFilePath: filePath, folderId });
        // One task per event, without the clamping of nested timers.
        const channel = new MessageChannel();
        let next = 0;
        channel.port1.onmessage = () => {
          if (next === events.length) {
            window.__delivered = (performance.now() - started) / 1000;
            mock.resolve('pst_extract_folder', final);
            return;
          }
          mock.emit('extract-item', { extractionId: 'extract_bench', item: events[next++] });
          channel.port2.postMessage(null);
        };
        channel.port2.postMessage(null);
        watch();
      }),
    [items, answer, folder.Id, calendar],
  );
  console.log(`items: ${items.length}; all events delivered after ${(await page.evaluate(() => window.__delivered)).toFixed(2)} s`);
  console.log(`engine extract: ${engineSeconds.toFixed(2)} s`);
  console.log(`explorer, load start to last row shown: ${shownSeconds.toFixed(2)} s (${(shownSeconds / engineSeconds).toFixed(2)}x the engine)`);
  await close();
} finally {
  await chromium.close();
  await server.close();
}
