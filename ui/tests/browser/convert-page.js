/** The Conversion screen's browser tests share this start: the seeded test page, opened on the Conversion screen. */
import { servedSeededPage } from './seeded-page.js';

export { callsOf } from './frame-page.js';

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

/**
 * Opens the Conversion screen from the seeded test page. `open(options)`: options.files (the store's files),
 * options.settings (merged into exportSettings), options.screen (the store's screen, the Conversion screen unless
 * given), options.handlers (over the frame's and the screen's), options.storage (local storage before start).
 */
export function servedConversionScreen() {
  const served = servedSeededPage();
  const open = (options = {}) =>
    served.open(
      { pstFiles: options.files || [], exportSettings: options.settings, screen: options.screen || 'convert' },
      { handlers: { ...SCREEN_HANDLERS, ...(options.handlers || {}) }, storage: options.storage, shows: 'Conversion' },
    );
  return { env: served.env, open };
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
