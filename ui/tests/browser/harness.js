/**
 * Browser tests of the built interface: dist/ served on loopback, driven in Debian's Chromium through
 * playwright-core (no browser download), with the mock bridge standing in for the shell.
 */
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { installMockBridge } from '../mock-bridge.js';

const DIST = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../dist');
const CHROMIUM = process.env.CALYVEX_CHROMIUM || '/usr/bin/chromium';

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

/**
 * Serves dist/ (or another built folder, whose page may sit deeper than index.html) on 127.0.0.1 with a free port;
 * answers { origin, requests, close }.
 */
export async function serveDist(root = DIST, page = 'index.html') {
  if (!existsSync(path.join(root, page))) throw new Error(`${root} holds no build: run npm run build`);
  const requests = [];
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    requests.push(url.pathname);
    const relative = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname).slice(1);
    const file = path.resolve(root, relative);
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** Starts headless Chromium (playwright gives every launch a fresh temporary profile); answers { browser, close }. */
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  return {
    browser,
    close: () => browser.close(),
  };
}

/**
 * A new page with the mock bridge injected before any script of the page runs (options as installMockBridge
 * takes them). Page errors are collected in `errors`. With pausedClockAt, the page's clock stands at that time until
 * the test moves it on.
 */
export async function openPage(browser, bridgeOptions = {}, { pausedClockAt } = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 600 } });
  if (pausedClockAt !== undefined) {
    // Installed and paused before the page exists: every document it loads starts paused at that time, and no clock
    // runs on in between that the pause could fall behind, however long a busy machine takes between the two calls.
    await context.clock.install({ time: pausedClockAt });
    await context.clock.pauseAt(pausedClockAt);
  }
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.addInitScript(installMockBridge, bridgeOptions);
  return { page, errors, bridge: new MockBridgeControl(page), close: () => context.close() };
}

/** Drives the page's mock bridge from the test. */
export class MockBridgeControl {
  constructor(page) {
    this.page = page;
  }
  calls() {
    return this.page.evaluate(() => window.__CALYVEX_MOCK__.calls);
  }
  emit(event, payload) {
    return this.page.evaluate(([e, p]) => window.__CALYVEX_MOCK__.emit(e, p), [event, payload]);
  }
  answer(name, answer) {
    return this.page.evaluate(([n, a]) => window.__CALYVEX_MOCK__.handle(n, a), [name, answer]);
  }
  resolve(name, value) {
    return this.page.evaluate(([n, v]) => window.__CALYVEX_MOCK__.resolve(n, v), [name, value]);
  }
  reject(name, error) {
    return this.page.evaluate(([n, e]) => window.__CALYVEX_MOCK__.reject(n, e), [name, error]);
  }
  pending(name) {
    return this.page.evaluate((n) => window.__CALYVEX_MOCK__.pending(n), name);
  }
  /** Waits until the page has called `name`; answers that call's arguments. */
  async waitForCall(name, timeout = 5000) {
    const handle = await this.page.waitForFunction(
      (n) => window.__CALYVEX_MOCK__.calls.find((call) => call.name === n),
      name,
      { timeout },
    );
    return (await handle.jsonValue()).args;
  }
}
