import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { callsOf, servedFrame } from './frame-page.js';

const SITE = 'https://calyvex.example';

async function openAbout(page) {
  await page.getByRole('button', { name: 'Menu' }).click();
  await page.getByRole('menuitem', { name: 'About' }).click();
  return page.getByRole('dialog', { name: 'About NorvaneSoft' });
}

async function openHelp(page) {
  await page.getByRole('button', { name: 'Help' }).click();
  return page.getByRole('dialog', { name: 'Help & Support' });
}

async function openClose(page, bridge) {
  await page.getByRole('button', { name: 'Close', exact: true }).click();
  await bridge.waitForCall('plugin:window|close');
  await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('show-close-confirmation') === 1);
  await bridge.emit('show-close-confirmation', {});
  const dialog = page.getByRole('dialog', { name: 'Close Application?' });
  await dialog.waitFor();
  return dialog;
}

// What the page behind a dialog shows; no key pressed in a dialog may change it.
const pageBehind = (page) =>
  page.evaluate(() => ({
    dark: document.documentElement.classList.contains('dark'),
    lang: document.documentElement.lang,
    manual: document.querySelector('[data-testid="mode-manual"]')?.checked,
    detection: document.querySelector('[data-testid="mode-detection"]')?.checked,
    menus: document.querySelectorAll('[role="menu"]').length,
  }));

const focusIsIn = (dialog) => dialog.evaluate((panel) => panel.contains(document.activeElement));

/**
 * Walks the dialog with the keyboard: focus starts inside it, Enter and Space on the panel itself do nothing, and
 * Tab and Shift+Tab past every control never leave it. Answers the accessible name of each control reached.
 */
async function walk(page, dialog) {
  assert.ok(await focusIsIn(dialog), 'focus moved into the dialog');
  const before = await pageBehind(page);
  await dialog.focus();
  for (const key of ['Enter', ' ', 'Escape']) await page.keyboard.press(key);
  assert.equal(await dialog.count(), 1, 'no key on the panel closes it');
  const reached = [];
  const controls = await dialog.evaluate(
    (panel) => panel.querySelectorAll('a[href], button:not([disabled]), input, [tabindex="0"]').length,
  );
  for (const key of ['Tab', 'Shift+Tab']) {
    for (let i = 0; i < controls + 2; i++) {
      await page.keyboard.press(key);
      assert.ok(await focusIsIn(dialog), `${key} ${i + 1} stays in the dialog`);
      reached.push(await page.evaluate(() => document.activeElement.getAttribute('aria-label') || document.activeElement.textContent.trim()));
    }
  }
  assert.deepEqual(await pageBehind(page), before, 'the page behind is as it was');
  return reached;
}

describe('the dialogs of the frame', () => {
  const frame = servedFrame();

  it('send every link and address to the shell command that opens it', async () => {
    const { page, bridge, close } = await frame.open({ hostScripts: true });
    const opened = async () => (await callsOf(bridge, 'plugin:opener|open_url')).map((args) => args.url);

    const about = await openAbout(page);
    for (const url of [`${SITE}/blog`, `${SITE}/support`]) await about.getByRole('link', { name: url }).click();
    await about.getByRole('link', { name: 'calyvex.example/', exact: true }).click();
    // The mail link has no target of its own: the interception takes it when Ctrl is held.
    await about.getByRole('link', { name: 'support@calyvex.example' }).click({ modifiers: ['Control'] });
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.filter((c) => c.name === 'plugin:opener|open_url').length === 4);
    assert.deepEqual(await opened(), [`${SITE}/blog`, `${SITE}/support`, `${SITE}/`, 'mailto:support@calyvex.example']);
    assert.equal(await about.count(), 1, 'the dialog stays open');
    await about.getByRole('button', { name: 'OK' }).click();

    await page.getByRole('button', { name: 'Menu' }).click();
    await page.getByRole('menuitem', { name: 'Privacy Policy' }).click();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.filter((c) => c.name === 'plugin:opener|open_url').length === 5);
    assert.equal((await opened())[4], `${SITE}/privacy`);

    const help = await openHelp(page);
    await help.getByRole('button', { name: 'Visit Website' }).click();
    assert.deepEqual(await bridge.waitForCall('open_url'), { url: `${SITE}/guide` });
    await help.getByRole('button', { name: 'Close', exact: true }).click();

    const closeDialog = await openClose(page, bridge);
    await closeDialog.getByRole('button', { name: 'Close', exact: true }).click();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.filter((c) => c.name === 'open_url').length === 2);
    assert.deepEqual((await callsOf(bridge, 'open_url'))[1], { url: `${SITE}/` });
    await bridge.waitForCall('confirm_close_app');
    assert.equal((await opened()).length, 5, 'nothing opened twice');
    await close();
  });

  it('keep the keyboard inside help and about, and give focus back to the control that opened them', async () => {
    const { page, close } = await frame.open();
    const help = await openHelp(page);
    const helpControls = await walk(page, help);
    assert.ok(helpControls.includes('General') && helpControls.includes('Visit Website'), helpControls.join(', '));
    await page.keyboard.press('Escape');
    await help.getByRole('button', { name: 'Close help' }).focus();
    await page.keyboard.press('Enter');
    assert.equal(await help.count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Help');

    const about = await openAbout(page);
    const aboutControls = await walk(page, about);
    assert.ok(aboutControls.includes(`${SITE}/blog`) && aboutControls.includes('OK'), aboutControls.join(', '));
    await about.getByRole('button', { name: 'OK' }).focus();
    await page.keyboard.press(' ');
    assert.equal(await about.count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Menu');
    await close();
  });

  it('start the close dialog on Cancel, so that the Enter that closed the window keeps the program', async () => {
    const { page, bridge, close } = await frame.open();
    const dialog = await openClose(page, bridge);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Cancel');
    // The page behind cannot be reached, not even by a script that tries to focus it.
    await page.locator('[data-testid="mode-manual"]').focus().catch(() => {});
    assert.ok(await focusIsIn(dialog));
    const controls = await walk(page, dialog);
    assert.deepEqual([...new Set(controls)].sort(), ['Cancel', 'Close']);
    await dialog.getByRole('button', { name: 'Cancel' }).focus();
    await page.keyboard.press('Enter');
    assert.equal(await dialog.count(), 0);
    assert.deepEqual(await callsOf(bridge, 'cancel_close_app'), [{}]);
    assert.deepEqual(await callsOf(bridge, 'confirm_close_app'), []);
    assert.deepEqual(await callsOf(bridge, 'plugin:window|close'), [{ label: 'main' }]);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Close');
    assert.equal(await page.evaluate(() => document.getElementById('root').inert), false, 'the page takes input again');
    await close();
  });
});
