/**
 * The screens' browser tests start from the test page under seeded-page/: the real interface with the store filled
 * from a seed, served on loopback, and opened with the mock bridge answering the frame's own start-up calls.
 */
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';

import { CLOCK_START, FRAME_HANDLERS } from './frame-page.js';
import { launchBrowser, openPage, serveDist } from './harness.js';

const PAGE_DIST = path.resolve(path.dirname(fileURLToPath(import.meta.url)), 'seeded-page/dist');

/**
 * Serves the test page and starts one browser for the enclosing suite. `open(seed, options)` opens it with the store
 * seed (pstFiles, selectedFile, folderTree, selectedFolder, messages, exportSettings, screen) and waits for the screen
 * options.shows (its data-screen name); options.handlers go over the frame's, options.storage is local storage before
 * start, options.clock installs a paused clock the test moves on. The page answers alerts by dismissing them and
 * keeps them, and the console's lines, for the test.
 */
export function servedSeededPage() {
  const env = {};
  before(async () => {
    env.server = await serveDist(PAGE_DIST);
    env.chromium = await launchBrowser();
  });
  after(async () => {
    await env.chromium?.close();
    await env.server?.close();
  });
  const open = async (seed, options) => {
    const opened = await openPage(
      env.chromium.browser,
      { handlers: { ...FRAME_HANDLERS, ...(options.handlers || {}) } },
      // Paused: time passing on a busy machine must not count, only what the test moves the clock on.
      { pausedClockAt: options.clock ? CLOCK_START : undefined },
    );
    const { page } = opened;
    const consoleLines = [];
    const alerts = [];
    page.on('console', (message) => consoleLines.push(message.text()));
    page.on('dialog', async (dialog) => {
      alerts.push(dialog.message());
      await dialog.dismiss();
    });
    await page.addInitScript(
      ([seedValue, storage]) => {
        window.__STORE_SEED__ = seedValue;
        // Storage is seeded once per page, so a reload finds what the page itself left there.
        if (storage && !sessionStorage.getItem('test-storage-seeded')) {
          sessionStorage.setItem('test-storage-seeded', '1');
          for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
        }
      },
      [seed, options.storage || null],
    );
    await page.goto(env.server.origin + '/');
    await page.locator(`[data-screen="${options.shows}"]`).waitFor({ timeout: 10000 });
    return { ...opened, consoleLines, alerts };
  };
  return { env, open };
}

/** The store's current field, read from the page. */
export const storeField = (page, field) => page.evaluate((name) => window.__APP_STORE__[name], field);
