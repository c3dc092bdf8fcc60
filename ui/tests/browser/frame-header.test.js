import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { callsOf, servedFrame } from './frame-page.js';

// Stands in for what the real host does with links: the framework's link interception hands an external link
// opened in a new window to the opener, and the host refuses the web view's own new-window requests.
function emulateHostLinks() {
  window.__windowOpens = [];
  window.open = (...args) => {
    window.__windowOpens.push(args);
    return null;
  };
  document.addEventListener('click', (event) => {
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!link || event.defaultPrevented || link.target !== '_blank') return;
    if (new URL(link.href).origin === location.origin) return;
    event.preventDefault();
    window.__CALYVEX_BRIDGE__.invoke('plugin:opener|open_url', { url: link.href });
  });
}

const PRIVACY_ENTRY = {
  fr: 'Politique de confidentialité',
  de: 'Datenschutzerklärung',
  ru: 'Политика конфиденциальности',
  nl: 'Privacybeleid',
};

describe('the header and its dialogs', () => {
  const frame = servedFrame();

  it('switches every text of the frame and the lang attribute with the language menu', async () => {
    const { page, close } = await frame.open();
    const languageButton = page.getByRole('button', { name: 'Change language' });
    const subtitle = page.getByTestId('header-subtitle');
    assert.equal(await subtitle.textContent(), 'Professional ICS Conversion Tool');
    assert.equal(await languageButton.textContent(), 'En');

    const expectations = [
      ['fr', 'Fr', 'Outil professionnel de conversion ICS', 'À propos', 'English'],
      ['de', 'De', 'Professionelles ICS-Konvertierungswerkzeug', 'Über', 'Englisch'],
      ['ru', 'Ru', 'Профессиональный инструмент конвертации ICS', 'О программе', 'English'],
      ['nl', 'Nl', 'Professionele ICS-conversietool', 'Over', 'English'],
    ];
    for (const [code, buttonText, subtitleText, aboutText, englishEntry] of expectations) {
      await languageButton.click();
      await page.locator(`[data-language="${code}"]`).click();
      await page.waitForFunction((c) => document.documentElement.lang === c, code);
      assert.equal(await subtitle.textContent(), subtitleText);
      assert.equal(await languageButton.textContent(), buttonText);
      assert.equal(await page.locator('[data-language]').count(), 0, 'choosing closes the menu');
      await languageButton.click();
      const entries = await page.locator('[data-language]').allTextContents();
      assert.deepEqual(entries, [englishEntry, 'Español', 'Français', 'Deutsch', 'Italiano', 'Русский', 'Nederlands']);
      await languageButton.click();
      await page.getByRole('button', { name: 'Menu' }).click();
      assert.deepEqual(await page.getByRole('menuitem').allTextContents(), [aboutText, PRIVACY_ENTRY[code]]);
      await page.getByRole('button', { name: 'Menu' }).click();
    }
    // The product name does not change with the language.
    assert.equal(await page.getByText('NorvaneSoft Calyvex', { exact: true }).count(), 1);
    assert.equal(await page.evaluate(() => localStorage.getItem('language')), 'nl');
    await close();
  });

  it('closes a menu on a press outside it, and hands over from one menu to the other', async () => {
    const { page, close } = await frame.open();
    const languageButton = page.getByRole('button', { name: 'Change language' });
    const menuButton = page.getByRole('button', { name: 'Menu' });
    await languageButton.click();
    assert.equal(await languageButton.getAttribute('aria-expanded'), 'true');
    await page.mouse.click(500, 400);
    assert.equal(await page.locator('[data-language]').count(), 0);

    await languageButton.click();
    await menuButton.click();
    assert.equal(await page.locator('[data-language]').count(), 0);
    assert.equal(await menuButton.getAttribute('aria-expanded'), 'true');
    assert.equal(await page.getByRole('menuitem').count(), 2);
    await close();
  });

  it('switches the theme and keeps it over a reload', async () => {
    const { page, close } = await frame.open();
    const isDark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
    assert.equal(await isDark(), false);
    await page.getByRole('button', { name: 'Switch to dark mode' }).click();
    assert.equal(await isDark(), true);
    assert.equal(await page.getByRole('button', { name: 'Switch to light mode' }).locator('[data-icon="sun"]').count(), 1);
    await page.reload();
    await page.waitForFunction(() => document.body.classList.contains('loaded'));
    assert.equal(await isDark(), true);
    assert.equal(await page.evaluate(() => localStorage.getItem('theme')), 'dark');
    await page.getByRole('button', { name: 'Switch to light mode' }).click();
    assert.equal(await isDark(), false);
    await close();
  });

  it('opens help, keeps it on a press in the panel, and closes it on the backdrop or its buttons', async () => {
    const { page, bridge, close } = await frame.open();
    const dialog = page.getByRole('dialog', { name: 'Help & Support' });
    await page.getByRole('button', { name: 'Help' }).click();
    await dialog.getByText('Getting Started').click();
    assert.equal(await dialog.count(), 1);

    await dialog.getByRole('button', { name: 'Visit Website' }).click();
    assert.deepEqual(await bridge.waitForCall('open_url'), { url: 'https://calyvex.example/guide' });
    assert.equal(await dialog.count(), 1, 'the dialog stays after opening the guide');

    await page.mouse.click(5, 300);
    assert.equal(await dialog.count(), 0);
    await page.getByRole('button', { name: 'Help' }).click();
    await dialog.getByRole('button', { name: 'Close', exact: true }).click();
    assert.equal(await dialog.count(), 0);
    await close();
  });

  it('leaves help open and quiet when the guide cannot be opened', async () => {
    const { page, consoleLines, close } = await frame.open({
      handlers: { open_url: { error: 'no browser' } },
    });
    await page.getByRole('button', { name: 'Help' }).click();
    await page.getByRole('button', { name: 'Visit Website' }).click();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.some((c) => c.name === 'open_url'));
    await page.waitForTimeout(50);
    assert.equal(await page.getByRole('dialog', { name: 'Help & Support' }).count(), 1);
    assert.ok(consoleLines.some((line) => line.startsWith('Failed to open external link:')), consoleLines);
    await close();
  });

  it('opens About from the menu and closes it by OK, the cross or the backdrop', async () => {
    const { page, close } = await frame.open();
    const dialog = page.getByRole('dialog', { name: 'About NorvaneSoft' });
    const openAbout = async () => {
      await page.getByRole('button', { name: 'Menu' }).click();
      await page.getByRole('menuitem', { name: 'About' }).click();
      await dialog.waitFor();
    };
    await openAbout();
    assert.equal(await page.getByRole('menuitem').count(), 0, 'choosing closes the menu');
    assert.ok((await dialog.textContent()).includes('Version 1.1.0'));
    await dialog.getByRole('button', { name: 'OK' }).click();
    assert.equal(await dialog.count(), 0);
    await openAbout();
    await dialog.getByRole('button', { name: 'Close about' }).click();
    assert.equal(await dialog.count(), 0);
    await openAbout();
    await page.mouse.click(5, 300);
    assert.equal(await dialog.count(), 0);
    await close();
  });

  it('sends the privacy policy to the opener exactly once', async () => {
    const { page, bridge, close } = await frame.open();
    await page.evaluate(emulateHostLinks);
    await page.getByRole('button', { name: 'Menu' }).click();
    await page.getByRole('menuitem', { name: 'Privacy Policy' }).click();
    await bridge.waitForCall('plugin:opener|open_url');
    await page.waitForTimeout(100);
    assert.deepEqual(await callsOf(bridge, 'plugin:opener|open_url'), [{ url: 'https://calyvex.example/privacy' }]);
    assert.deepEqual(await page.evaluate(() => window.__windowOpens), [
      ['https://calyvex.example/privacy', '_blank', 'noopener,noreferrer'],
    ]);
    assert.equal(await page.getByRole('menuitem').count(), 0);
    assert.equal(await page.locator('body > a').count(), 0, 'the temporary link is gone');
    await close();
  });
});
