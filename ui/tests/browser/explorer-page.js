/**
 * The Explorer's browser tests start from the test page under explorer-page/: the real interface with the store
 * filled as an import would leave it, and the mock bridge answering the frame's own start-up calls.
 */
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';

import { FRAME_HANDLERS } from './frame-page.js';
import { launchBrowser, openPage, serveDist } from './harness.js';

const PAGE_DIST = path.resolve(path.dirname(fileURLToPath(import.meta.url)), 'explorer-page/dist');

/** An imported calendar file as the Import screen makes it. */
export function importedFile(name, folderTree, extra = {}) {
  return { id: `id-${name}`, name, path: `/home/user/${name}`, size: 1000, status: 'ready', error: null, lastModified: 0, folderTree, ...extra };
}

/** An item as the engine streams it; fields given override the defaults. */
export function item(id, fields = {}) {
  return {
    Id: id,
    Subject: `Subject ${id}`,
    From: `sender-${id}@example.org`,
    To: 'team@example.org',
    Date: '2024-03-05T10:30:00Z',
    Size: 1200,
    HasAttachments: false,
    Attachments: [],
    Body: '',
    Preview: `Preview of ${id}`,
    ...fields,
  };
}

/**
 * Serves the test page and starts one browser for the suite. `open(seed, options)` opens it with the store seed
 * (pstFiles, selectedFile, folderTree, selectedFolder, messages), options.handlers over the frame's, options.storage
 * (local storage before start), options.clock (a paused clock the test moves on).
 */
export function servedExplorer() {
  const env = {};
  before(async () => {
    env.server = await serveDist(PAGE_DIST);
    env.chromium = await launchBrowser();
  });
  after(async () => {
    await env.chromium?.close();
    await env.server?.close();
  });
  const open = async (seed, options = {}) => {
    const opened = await openPage(env.chromium.browser, { handlers: { ...FRAME_HANDLERS, ...(options.handlers || {}) } });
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
        window.__EXPLORER_SEED__ = seedValue;
        if (storage && !sessionStorage.getItem('explorer-test-seeded')) {
          sessionStorage.setItem('explorer-test-seeded', '1');
          for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
        }
      },
      [seed, options.storage || null],
    );
    if (options.clock) {
      await page.clock.install({ time: Date.UTC(2026, 0, 1) });
    }
    await page.goto(env.server.origin + '/');
    await page.locator('[data-screen="Explorer"]').waitFor();
    return { ...opened, consoleLines, alerts };
  };
  return { env, open };
}

/** The store's current field, read from the page. */
export const storeField = (page, field) => page.evaluate((name) => window.__EXPLORER_STORE__[name], field);

/** The calls of one command name, in order. */
export async function callsOf(bridge, name) {
  return (await bridge.calls()).filter((call) => call.name === name).map((call) => call.args);
}

/** Waits until the page listens to an event with the given number of listeners. */
export const listenersOf = (page, event) => page.evaluate((name) => window.__CALYVEX_MOCK__.listenerCount(name), event);

export async function waitForListeners(page, event, count = 1) {
  await page.waitForFunction(([name, n]) => window.__CALYVEX_MOCK__.listenerCount(name) === n, [event, count], { polling: 20 });
}
