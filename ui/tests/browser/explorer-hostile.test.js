import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { importedFile, item, servedExplorer } from './explorer-page.js';
import { hostileBodies } from './hostile-bodies.js';

const FOLDER = { Id: 'f', DisplayName: 'Inbox', ContentCount: 2 };
const FILE = importedFile('hostile.cal', { Folders: [FOLDER] });

describe('a hostile item body', () => {
  const explorer = servedExplorer();

  it('runs nothing, calls nothing, loads nothing and leaves the page answering clicks', async () => {
    for (const [name, body] of hostileBodies(explorer.env.server.origin)) {
      const messages = [item('hostile', { Subject: 'Hostile', Body: body }), item('plain', { Subject: 'Plain' })];
      const { page, bridge, close } = await explorer.open({
        pstFiles: [FILE],
        selectedFile: FILE,
        folderTree: FILE.folderTree,
        selectedFolder: FOLDER,
        messages,
      });
      const requests = [];
      const popups = [];
      page.on('request', (request) => requests.push(request.url()));
      page.on('popup', (popup) => popups.push(popup.url()));
      const before = page.url();

      await page.getByTestId('message-row').first().click();
      const frame = page.frameLocator('[data-testid="message-body-frame"]');
      await frame.locator('body').waitFor({ state: 'attached' });
      // Whatever can be clicked inside the box is clicked.
      for (const target of await frame.locator('a, p, button, text').all()) {
        await target.click({ timeout: 1000, force: true }).catch(() => {});
      }
      await page.mouse.move(600, 400);
      await page.waitForTimeout(300);

      assert.equal(await page.evaluate(() => window.__pwned), undefined, name);
      assert.deepEqual((await bridge.calls()).filter((call) => call.name === 'pwned'), [], name);
      assert.deepEqual(requests.filter((url) => url.includes('pwned')), [], name);
      assert.deepEqual(explorer.env.server.requests.filter((path) => path.includes('pwned')), [], name);
      assert.deepEqual(popups, [], name);
      assert.equal(page.url(), before, name);
      assert.equal(await frame.locator('body').locator('script, iframe, object, embed, form, input, button, meta[http-equiv], base, link, svg').count(), 0, name);

      // The page around the box still answers.
      await page.getByTestId('message-row').nth(1).click({ timeout: 3000 });
      assert.equal(await page.getByTestId('item-subject').textContent(), 'Plain', name);
      await close();
    }
  });

  it('keeps the passive formatting and inline pictures of a body', async () => {
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
    const body = `<h1 style="color: rgb(200, 0, 0)">Agenda</h1><ul><li>one</li></ul><table><tr><td>cell</td></tr></table><a href="https://example.org/x">site</a><img alt="dot" src="data:image/png;base64,${png}">`;
    const { page, close } = await explorer.open({
      pstFiles: [FILE],
      selectedFile: FILE,
      folderTree: FILE.folderTree,
      selectedFolder: FOLDER,
      messages: [item('nice', { Body: body })],
    });
    await page.getByTestId('message-row').click();
    const frame = page.frameLocator('[data-testid="message-body-frame"]');
    assert.equal(await frame.locator('h1').textContent(), 'Agenda');
    assert.equal(await frame.locator('h1').evaluate((h) => getComputedStyle(h).color), 'rgb(200, 0, 0)');
    assert.equal(await frame.locator('td').textContent(), 'cell');
    assert.equal(await frame.locator('a').getAttribute('href'), 'https://example.org/x');
    assert.equal(await frame.locator('img').evaluate((img) => img.complete && img.naturalWidth), 1);
    assert.equal(await page.getByTestId('message-body-frame').getAttribute('sandbox'), '');
    await close();
  });
});
