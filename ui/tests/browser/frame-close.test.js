import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { callsOf, servedFrame } from './frame-page.js';

const dialogOf = (page) => page.getByRole('dialog', { name: 'Close Application?' });

async function requestClose(page, bridge) {
  await bridge.emit('show-close-confirmation', {});
  await dialogOf(page).waitFor();
}

describe('the close dialog', () => {
  const frame = servedFrame();

  it('opens once for repeated requests and hides on Cancel, telling the shell', async () => {
    const { page, bridge, consoleLines, close } = await frame.open();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('show-close-confirmation') === 1);
    await requestClose(page, bridge);
    await bridge.emit('show-close-confirmation', {});
    assert.equal(await dialogOf(page).count(), 1);
    assert.ok((await dialogOf(page).textContent()).includes('Do you really want to close the application?'));

    await dialogOf(page).getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await dialogOf(page).count(), 0);
    assert.deepEqual(await callsOf(bridge, 'cancel_close_app'), [{}]);
    assert.deepEqual(await callsOf(bridge, 'confirm_close_app'), []);
    assert.ok(consoleLines.includes('Close confirmation requested'));
    assert.ok(consoleLines.includes('Cancelling app close'));

    // A later close request opens the dialog again.
    await requestClose(page, bridge);
    await close();
  });

  it('cancels on a click beside the box and ignores one on the box', async () => {
    const { page, bridge, close } = await frame.open();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('show-close-confirmation') === 1);
    await requestClose(page, bridge);
    await dialogOf(page).click({ position: { x: 6, y: 6 } });
    assert.equal(await dialogOf(page).count(), 1);
    assert.deepEqual(await callsOf(bridge, 'cancel_close_app'), []);
    await page.mouse.click(5, 5);
    assert.equal(await dialogOf(page).count(), 0);
    assert.deepEqual(await callsOf(bridge, 'cancel_close_app'), [{}]);
    await close();
  });

  it('opens the product page, then confirms about 500 ms later, once for two clicks', async () => {
    const { page, bridge, close } = await frame.open({ clock: true });
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('show-close-confirmation') === 1);
    await requestClose(page, bridge);
    const closeButton = dialogOf(page).getByRole('button', { name: 'Close', exact: true });
    await closeButton.click();
    await closeButton.click();
    assert.deepEqual(await bridge.waitForCall('open_url'), { url: 'https://calyvex.example/' });
    await page.clock.runFor(499);
    assert.deepEqual(await callsOf(bridge, 'confirm_close_app'), []);
    await page.clock.runFor(1);
    await bridge.waitForCall('confirm_close_app');
    await page.clock.runFor(2000);
    assert.equal((await callsOf(bridge, 'open_url')).length, 1);
    assert.equal((await callsOf(bridge, 'confirm_close_app')).length, 1);
    assert.equal(await dialogOf(page).count(), 1, 'the dialog stays until the shell ends the process');
    await close();
  });

  it('never closes after a Cancel, even one within the half second after Close', async () => {
    const { page, bridge, close } = await frame.open({ clock: true });
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('show-close-confirmation') === 1);
    await requestClose(page, bridge);
    await dialogOf(page).getByRole('button', { name: 'Close', exact: true }).click();
    await bridge.waitForCall('open_url');
    await page.clock.runFor(200);
    await dialogOf(page).getByRole('button', { name: 'Cancel' }).click();
    // The window is closed again and the new dialog is left open: the first Close must not end it either.
    await requestClose(page, bridge);
    await page.clock.runFor(2000);
    assert.deepEqual(await callsOf(bridge, 'confirm_close_app'), []);
    assert.deepEqual(await callsOf(bridge, 'cancel_close_app'), [{}]);
    assert.equal(await dialogOf(page).count(), 1);
    await close();
  });

  it('confirms at once when the product page cannot be opened', async () => {
    const { page, bridge, consoleLines, close } = await frame.open({
      clock: true,
      handlers: { open_url: { error: 'no browser' } },
    });
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('show-close-confirmation') === 1);
    await requestClose(page, bridge);
    await dialogOf(page).getByRole('button', { name: 'Close', exact: true }).click();
    await bridge.waitForCall('confirm_close_app');
    assert.ok(consoleLines.some((line) => line.startsWith('Failed to open URL:')), consoleLines);
    await close();
  });

  it('stays open and cancellable when the shell refuses to close', async () => {
    const { page, bridge, consoleLines, close } = await frame.open({
      handlers: { open_url: { error: 'no browser' }, confirm_close_app: { error: 'window gone' } },
    });
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('show-close-confirmation') === 1);
    await requestClose(page, bridge);
    await dialogOf(page).getByRole('button', { name: 'Close', exact: true }).click();
    await bridge.waitForCall('confirm_close_app');
    assert.equal(await dialogOf(page).count(), 1);
    await page.waitForTimeout(50);
    assert.ok(consoleLines.some((line) => line.startsWith('Failed to close app:')), consoleLines);
    await dialogOf(page).getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await dialogOf(page).count(), 0);
    await close();
  });

  it('shows the Russian texts in Russian', async () => {
    const { page, bridge, close } = await frame.open({ storage: { language: 'ru' } });
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('show-close-confirmation') === 1);
    await bridge.emit('show-close-confirmation', {});
    const dialog = page.getByRole('dialog', { name: 'Закрыть приложение?' });
    await dialog.waitFor();
    assert.deepEqual(await dialog.getByRole('button').allTextContents(), ['Отмена', 'Закрыть']);
    await close();
  });
});
