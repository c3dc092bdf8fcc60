/**
 * The frame's browser tests share this start: the built page with the mock bridge answering what the frame calls
 * at start, the console lines collected, and optionally the page's clock under the test's control.
 */
import { after, before } from 'node:test';

import { installFrameworkPageScript } from './framework-page-script.js';
import { launchBrowser, openPage, serveDist } from './harness.js';

export const CLOCK_START = Date.UTC(2026, 0, 1, 0, 0, 1);

export const FRAME_HANDLERS = {
  'plugin:window|set_size': { value: null },
  'plugin:window|set_min_size': { value: null },
  'plugin:window|set_resizable': { value: null },
  'plugin:window|center': { value: null },
  'plugin:window|is_maximized': { value: false },
  'plugin:window|minimize': { value: null },
  'plugin:window|maximize': { value: null },
  'plugin:window|unmaximize': { value: null },
  'plugin:window|close': { value: null },
  'plugin:path|resolve_directory': { value: '/home/user/Desktop' },
  'plugin:fs|exists': { value: true },
  open_url: { value: null },
  'plugin:opener|open_url': { value: null },
  confirm_close_app: { value: null },
  cancel_close_app: { value: null },
  // The Import screen, shown at start, runs a detection a second after it appears.
  detect_outlook_pst_files: { value: [] },
};

/**
 * Opens the main page. options: handlers (merged over FRAME_HANDLERS), clock (install a controlled clock),
 * storage (local-storage entries set before the page's scripts run), hostScripts (the framework's page script, as the
 * program injects it, with the host's refusal of new windows).
 */
export async function openFrame(browser, origin, options = {}) {
  const opened = await openPage(
    browser,
    { handlers: { ...FRAME_HANDLERS, ...(options.handlers || {}) } },
    // Paused from the start: page timers fire only when the test moves the clock on.
    { pausedClockAt: options.clock ? CLOCK_START : undefined },
  );
  const { page } = opened;
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  if (options.storage) {
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem('frame-test-seeded')) return;
      sessionStorage.setItem('frame-test-seeded', '1');
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, options.storage);
  }
  if (options.hostScripts) {
    await page.addInitScript(() => {
      // The host never creates a web view for a new-window request: the page gets no window back.
      window.open = () => null;
    });
    await installFrameworkPageScript(page);
  }
  await page.goto(origin + '/');
  await page.waitForFunction(() => document.body.classList.contains('loaded'), null, { polling: 50 });
  return { ...opened, consoleLines };
}

/** The calls of one command name, in order. */
export async function callsOf(bridge, name) {
  return (await bridge.calls()).filter((call) => call.name === name).map((call) => call.args);
}

/** The command names called so far, in order, that start with the prefix. */
export async function namesOf(bridge, prefix) {
  return (await bridge.calls()).map((call) => call.name).filter((name) => name.startsWith(prefix));
}

/**
 * Serves the build and starts one browser for the enclosing suite; `open` opens the frame in a fresh context and
 * `env` holds the server and the browser once the suite has started.
 */
export function servedFrame() {
  const env = {};
  before(async () => {
    env.server = await serveDist();
    env.chromium = await launchBrowser();
  });
  after(async () => {
    await env.chromium?.close();
    await env.server?.close();
  });
  return { env, open: (options) => openFrame(env.chromium.browser, env.server.origin, options) };
}
