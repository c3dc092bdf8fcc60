/**
 * The Conversion screen's browser tests share this start: the interface built once with the seeded-store entry of
 * convert-fixture/, served on loopback, and opened with the mock bridge answering the frame's start-up calls.
 */
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';

import { build } from 'vite';

import { FRAME_HANDLERS } from './frame-page.js';

export { callsOf } from './frame-page.js';
import { launchBrowser, openPage, serveDist } from './harness.js';

const UI_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const FIXTURE_PAGE = 'tests/browser/convert-fixture/index.html';

/** The default output folder the frame fills in from the mock desktop folder. */
export const DEFAULT_OUTPUT = '/home/user/Desktop/ics-export';

/** What the screen calls when it is shown: no engine log, no checkpoint. */
export const SCREEN_HANDLERS = {
  pst_read_logs: { value: [] },
  pst_resume_available: { value: null },
};

/** A ready imported file, as the Import screen makes one. */
export function readyFile(name, folder = '/data') {
  return { id: `id-${name}`, name, path: `${folder}/${name}`, size: 100, status: 'ready', error: null, lastModified: 0, folderTree: null };
}

async function buildFixture() {
  const outDir = await mkdtemp(path.join(tmpdir(), 'calyvex-convert-fixture-'));
  await build({
    root: UI_ROOT,
    configFile: path.join(UI_ROOT, 'vite.config.js'),
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, rollupOptions: { input: path.join(UI_ROOT, FIXTURE_PAGE) } },
  });
  return outDir;
}

/**
 * Builds and serves the fixture and starts one browser for the enclosing suite. `open(options)` opens the screen:
 * options.files (the store's files), options.settings (merged into exportSettings), options.handlers (over the frame's
 * and the screen's), options.storage (local-storage entries set before the page's scripts run).
 */
export function servedConversionScreen() {
  const env = {};
  before(async () => {
    env.folder = await buildFixture();
    env.server = await serveDist(env.folder, FIXTURE_PAGE);
    env.chromium = await launchBrowser();
  });
  after(async () => {
    await env.chromium?.close();
    await env.server?.close();
    if (env.folder) await rm(env.folder, { recursive: true, force: true });
  });

  const open = async (options = {}) => {
    const handlers = { ...FRAME_HANDLERS, ...SCREEN_HANDLERS, ...(options.handlers || {}) };
    const opened = await openPage(env.chromium.browser, { handlers });
    const { page } = opened;
    const consoleLines = [];
    const alerts = [];
    page.on('console', (message) => consoleLines.push(message.text()));
    page.on('dialog', async (dialog) => {
      alerts.push(dialog.message());
      await dialog.dismiss();
    });
    await page.addInitScript(
      ({ seed, storage }) => {
        window.__STORE_SEED__ = seed;
        if (sessionStorage.getItem('convert-test-seeded')) return;
        sessionStorage.setItem('convert-test-seeded', '1');
        for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
      },
      { seed: { pstFiles: options.files || [], exportSettings: options.settings, screen: options.screen }, storage: options.storage || {} },
    );
    await page.goto(`${env.server.origin}/${FIXTURE_PAGE}`);
    await page.waitForSelector('[data-screen="Conversion"]', { timeout: 10000 });
    return { ...opened, consoleLines, alerts };
  };
  return { env, open };
}

/** Waits until the page has made `count` calls of `name`; answers their arguments. */
export async function waitForCalls(page, name, count, timeout = 5000) {
  const handle = await page.waitForFunction(
    ([n, c]) => {
      const found = window.__CALYVEX_MOCK__.calls.filter((call) => call.name === n);
      return found.length >= c ? found.map((call) => call.args) : null;
    },
    [name, count],
    { timeout },
  );
  return handle.jsonValue();
}

/** Waits until the output folder field shows a value (the frame fills in the default folder after start). */
export async function waitForOutputFolder(page, expected = DEFAULT_OUTPUT) {
  await page.waitForFunction((value) => document.querySelector('input[name="outputPath"]')?.value === value, expected);
}
