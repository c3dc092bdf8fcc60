import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { installMockBridge } from '../mock-bridge.js';
import { FRAME_HANDLERS, callsOf, namesOf, servedFrame } from './frame-page.js';

const PREPARE_STEPS = [
  'plugin:window|set_size',
  'plugin:window|set_min_size',
  'plugin:window|set_resizable',
  'plugin:window|center',
];
const stepsOnly = (names) => names.filter((name) => PREPARE_STEPS.includes(name));

describe('the frame and its window', () => {
  const frame = servedFrame();

  it('prepares the window 200 ms after start, in four ordered steps', async () => {
    const { page, bridge, consoleLines, close } = await frame.open({ clock: true });
    await page.clock.runFor(199);
    assert.deepEqual(stepsOnly(await namesOf(bridge, 'plugin:window|')), []);
    await page.clock.runFor(1);
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.some((c) => c.name === 'plugin:window|center'));
    assert.deepEqual(stepsOnly(await namesOf(bridge, 'plugin:window|')), PREPARE_STEPS);
    const size = { label: 'main', value: { Logical: { width: 1000, height: 600 } } };
    assert.deepEqual(await callsOf(bridge, 'plugin:window|set_size'), [size]);
    assert.deepEqual(await callsOf(bridge, 'plugin:window|set_min_size'), [size]);
    assert.deepEqual(await callsOf(bridge, 'plugin:window|set_resizable'), [{ label: 'main', value: true }]);
    assert.deepEqual(await callsOf(bridge, 'plugin:window|center'), [{ label: 'main' }]);
    assert.ok(consoleLines.includes('✅ Window smoothly resized to main app size: 1000x600'), consoleLines);
    await close();
  });

  it('runs the steps once more from the first after a failure, and no more after a second', async () => {
    const { page, bridge, consoleLines, close } = await frame.open({ clock: true });
    // The third step fails on the first round only.
    await page.evaluate(() => {
      let rounds = 0;
      window.__CALYVEX_MOCK__.handle('plugin:window|set_resizable', () => {
        rounds += 1;
        if (rounds === 1) return Promise.reject('not yet');
        return null;
      });
    });
    await page.clock.runFor(200);
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.filter((c) => c.name === 'plugin:window|center').length === 1);
    assert.deepEqual(stepsOnly(await namesOf(bridge, 'plugin:window|')), [
      ...PREPARE_STEPS.slice(0, 3),
      ...PREPARE_STEPS,
    ]);
    assert.ok(consoleLines.some((line) => line.startsWith('❌ Failed to resize window to main app:')), consoleLines);
    assert.ok(consoleLines.includes('✅ Window resized with fallback API: 1000x600'), consoleLines);
    await close();

    const failing = await frame.open({
      clock: true,
      handlers: { 'plugin:window|set_size': { error: 'no window' } },
    });
    await failing.page.clock.runFor(200);
    await failing.page.waitForFunction(() => document.body.dataset.loaded === 'true');
    await failing.page.clock.runFor(5000);
    assert.deepEqual(stepsOnly(await namesOf(failing.bridge, 'plugin:window|')), [PREPARE_STEPS[0], PREPARE_STEPS[0]]);
    assert.ok(failing.consoleLines.some((line) => line.startsWith('❌ Fallback resize also failed:')), failing.consoleLines);
    await failing.close();
  });

  it('drives the window from the title bar and follows its maximised state', async () => {
    const { page, bridge, close } = await frame.open();
    const bar = page.getByTestId('title-bar');
    assert.equal(await bar.getAttribute('data-platform'), 'windows');

    await bar.getByRole('button', { name: 'Minimize' }).click();
    assert.deepEqual(await bridge.waitForCall('plugin:window|minimize'), { label: 'main' });

    await bar.getByRole('button', { name: 'Maximize' }).click();
    await bar.getByRole('button', { name: 'Restore' }).waitFor();
    assert.deepEqual(await callsOf(bridge, 'plugin:window|maximize'), [{ label: 'main' }]);

    // The window is restored by other means (a double click on the bar): the resize event brings the label back.
    await bridge.answer('plugin:window|is_maximized', { value: false });
    await bridge.emit('window:resized', { width: 1000, height: 600 });
    await bar.getByRole('button', { name: 'Maximize' }).waitFor();
    await bridge.answer('plugin:window|is_maximized', { value: true });
    await bridge.emit('window:resized', { width: 1920, height: 1080 });
    await bar.getByRole('button', { name: 'Restore' }).waitFor();

    await bar.getByRole('button', { name: 'Restore' }).click();
    await bar.getByRole('button', { name: 'Maximize' }).waitFor();
    assert.deepEqual(await callsOf(bridge, 'plugin:window|unmaximize'), [{ label: 'main' }]);

    await bar.getByRole('button', { name: 'Close', exact: true }).click();
    assert.deepEqual(await bridge.waitForCall('plugin:window|close'), { label: 'main' });
    await close();
  });

  it('keeps the maximise label when a maximise fails', async () => {
    const { page, consoleLines, close } = await frame.open({
      handlers: { 'plugin:window|maximize': { error: 'refused' } },
    });
    const bar = page.getByTestId('title-bar');
    await bar.getByRole('button', { name: 'Maximize' }).click();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.some((c) => c.name === 'plugin:window|maximize'));
    await page.waitForTimeout(50);
    assert.equal(await bar.getByRole('button', { name: 'Maximize' }).count(), 1);
    assert.ok(consoleLines.some((line) => line.startsWith('Failed to maximize/unmaximize window:')), consoleLines);
    await close();
  });

  it('marks only the bar itself as the drag region and exempts its buttons', async () => {
    const { page, close } = await frame.open();
    const regions = await page.evaluate(() =>
      [...document.querySelectorAll('[data-calyvex-drag-region]')].map((element) => ({
        testId: element.dataset.testid,
        drag: element.classList.contains('drag'),
        appRegion: getComputedStyle(element).getPropertyValue('-webkit-app-region'),
      })),
    );
    assert.deepEqual(regions, [{ testId: 'title-bar', drag: true, appRegion: 'drag' }]);
    const buttons = await page.evaluate(() =>
      [...document.querySelectorAll('[data-testid="title-bar"] button')].map((button) => button.classList.contains('no-drag')),
    );
    assert.deepEqual(buttons, [true, true, true]);
    await close();
  });

  it('puts round buttons at the left for a Mac user agent', async () => {
    const context = await frame.env.chromium.browser.newContext({
      userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)',
    });
    const page = await context.newPage();
    await page.addInitScript(installMockBridge, { handlers: FRAME_HANDLERS });
    await page.goto(frame.env.server.origin + '/');
    const bar = page.getByTestId('title-bar');
    await bar.waitFor();
    assert.equal(await bar.getAttribute('data-platform'), 'darwin');
    const labels = await bar.locator('> div').first().getByRole('button').evaluateAll((buttons) => buttons.map((b) => b.ariaLabel));
    assert.deepEqual(labels, ['Close', 'Minimize', 'Maximize']);
    assert.equal(await bar.locator('> div').nth(1).getByRole('button').count(), 0);
    await context.close();
  });

  it('opens no context menu and shows the Import screen for unknown screen ids', async () => {
    const { page, close } = await frame.open();
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.querySelector('main').dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, true);
    assert.equal(await page.locator('main [data-screen]').getAttribute('data-screen'), 'Import');
    await close();
  });
});
