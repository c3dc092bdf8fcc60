import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { launchBrowser, openPage, serveDist } from './harness.js';

// What the shell's modules answer while the page starts: window calls succeed with nothing to say.
const SHELL_AT_START = { fallback: { value: null } };

describe('the built interface', () => {
  let server;
  let chromium;

  before(async () => {
    server = await serveDist();
    chromium = await launchBrowser();
  });
  after(async () => {
    await chromium?.close();
    await server?.close();
  });

  it('boots its module script and makes no request outside its own origin', async () => {
    const { page, errors, close } = await openPage(chromium.browser, SHELL_AT_START);
    const foreign = [];
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(server.origin + '/') && !url.startsWith('data:')) foreign.push(url);
    });
    await page.goto(server.origin + '/');
    await page.waitForFunction(() => document.body.dataset.loaded === 'true');
    await page.waitForLoadState('networkidle');
    assert.deepEqual(foreign, []);
    // The page names its one module script and one stylesheet by their tagged build names.
    const head = await page.evaluate(() =>
      [...document.head.querySelectorAll('script, link[rel=stylesheet]')].map((e) => [
        e.getAttribute('src') || e.getAttribute('href'),
        e.getAttribute('type'),
        e.hasAttribute('crossorigin'),
      ]),
    );
    assert.equal(head.length, 2, JSON.stringify(head));
    assert.match(head[0][0], /^\.\/assets\/main-[\w-]{8}\.js$/);
    assert.deepEqual(head[0].slice(1), ['module', true]);
    assert.match(head[1][0], /^\.\/assets\/main-[\w-]{8}\.css$/);
    assert.equal(head[1][2], true);
    assert.deepEqual(errors, []);
    assert.ok(await page.locator('#root > *').count(), 'the root component rendered');
    const style = await page.evaluate(() => ({
      font: getComputedStyle(document.documentElement).fontFamily,
      overflow: getComputedStyle(document.documentElement).overflow,
      background: getComputedStyle(document.body).backgroundColor,
    }));
    assert.match(style.font, /^Poppins,/);
    assert.equal(style.overflow, 'hidden');
    assert.equal(style.background, 'rgba(0, 0, 0, 0)');
    // The bundled typeface is served by our own origin.
    await page.evaluate(() => document.fonts.load('400 16px Poppins'));
    assert.ok(server.requests.some((p) => /^\/assets\/poppins-latin-400-normal-.*\.woff2$/.test(p)), server.requests);
    await close();
  });

  it('keeps text fields selectable under the global selection switch', async () => {
    const { page, close } = await openPage(chromium.browser, SHELL_AT_START);
    await page.goto(server.origin + '/');
    const selection = await page.evaluate(() => {
      const input = document.body.appendChild(document.createElement('input'));
      const div = document.body.appendChild(document.createElement('div'));
      return [getComputedStyle(input).userSelect, getComputedStyle(div).userSelect];
    });
    assert.deepEqual(selection, ['text', 'none']);
    await close();
  });

  it('draws the button classes with the theme colours, dark ones under the dark class', async () => {
    const { page, close } = await openPage(chromium.browser, SHELL_AT_START);
    await page.goto(server.origin + '/');
    const colours = await page.evaluate(() => {
      const look = (cls) => {
        const b = document.body.appendChild(document.createElement('button'));
        b.className = cls;
        const s = getComputedStyle(b);
        return [s.backgroundColor, s.color, s.fontSize, s.borderRadius];
      };
      const light = ['btn-primary', 'btn-secondary', 'btn-danger'].map(look);
      document.documentElement.classList.add('dark');
      const dark = look('btn-secondary');
      return { light, dark };
    });
    assert.deepEqual(colours.light, [
      ['rgb(37, 99, 235)', 'rgb(255, 255, 255)', '12px', '6px'],
      ['rgb(229, 231, 235)', 'rgb(17, 24, 39)', '12px', '6px'],
      ['rgb(220, 38, 38)', 'rgb(255, 255, 255)', '12px', '6px'],
    ]);
    assert.deepEqual(colours.dark, ['rgb(55, 65, 81)', 'rgb(243, 244, 246)', '12px', '6px']);
    await close();
  });

  it('shows the splash artwork and every icon from its own origin', async () => {
    const { page, errors, close } = await openPage(chromium.browser, { label: 'splashscreen' });
    await page.goto(server.origin + '/splashscreen.html');
    const image = await page.waitForFunction(() => {
      const img = document.querySelector('img.splash-image');
      return img && img.complete && img.naturalWidth > 0 && [img.naturalWidth, img.naturalHeight];
    });
    assert.deepEqual(await image.jsonValue(), [460, 250]);
    const icons = [
      'attachments', 'calender', 'close', 'conversion', 'csv', 'eml', 'emlx', 'html', 'mbox', 'msg', 'pdf', 'png',
      'pst', 'folder', 'open-folder', 'sub-folder', 'empty-folder', 'file', 'upload', 'language', 'gmail',
      'office365', 'imap', 'thunderbird', 'google', 'microsoft',
    ];
    const sizes = await page.evaluate(
      (names) =>
        Promise.all(
          [...names.map((n) => `/icon/${n}.svg`), '/logo.png'].map(
            (src) =>
              new Promise((resolve) => {
                const img = new Image();
                img.onload = () => resolve([src, img.naturalWidth > 0]);
                img.onerror = () => resolve([src, false]);
                img.src = src;
              }),
          ),
        ),
      icons,
    );
    assert.deepEqual(sizes.filter(([, ok]) => !ok), []);
    assert.deepEqual(errors, []);
    await close();
  });

  it('hides the splash image when the artwork is missing', async () => {
    const { page, close } = await openPage(chromium.browser, { label: 'splashscreen' });
    await page.route('**/splash.svg', (route) => route.fulfill({ status: 404, body: '' }));
    await page.goto(server.origin + '/splashscreen.html');
    await page.waitForFunction(() => document.querySelector('img.splash-image').style.display === 'none');
    await close();
  });
});
