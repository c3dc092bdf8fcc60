/**
 * The Explorer's browser tests start from the seeded test page, with the store filled as an import would leave it.
 */
import { servedSeededPage } from './seeded-page.js';

export { storeField } from './seeded-page.js';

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

/** Opens the Explorer from a store seed (see servedSeededPage); the store's screen is the Explorer unless the seed says. */
export function servedExplorer() {
  const served = servedSeededPage();
  const open = (seed, options = {}) => served.open({ screen: 'explorer', ...seed }, { ...options, shows: 'Explorer' });
  return { env: served.env, open };
}

/** The calls of one command name, in order. */
export async function callsOf(bridge, name) {
  return (await bridge.calls()).filter((call) => call.name === name).map((call) => call.args);
}

/** Waits until the page listens to an event with the given number of listeners. */
export const listenersOf = (page, event) => page.evaluate((name) => window.__CALYVEX_MOCK__.listenerCount(name), event);

export async function waitForListeners(page, event, count = 1) {
  await page.waitForFunction(([name, n]) => window.__CALYVEX_MOCK__.listenerCount(name) === n, [event, count], { polling: 20 });
}
