import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { callsOf, importedFile, item, servedExplorer, storeField } from './explorer-page.js';

const FOLDER = { Id: 'f', DisplayName: 'Meetings', ContentCount: 10 };
const TREE = { Folders: [FOLDER, { Id: 'g', DisplayName: 'Other', ContentCount: 1, HasSubFolders: true }] };
const FILE = importedFile('work.cal', TREE);
const TEN = Array.from({ length: 10 }, (_, n) =>
  item(`m${n}`, n < 3 ? { From: `alice.smith${n}@example.org` } : { From: `bob${n}@example.org`, To: n === 9 ? 'Carol' : 'team' }),
);
const SEED = { pstFiles: [FILE], selectedFile: FILE, folderTree: TREE, selectedFolder: FOLDER, messages: TEN };

const rows = (page) => page.getByTestId('message-row');
const width = async (page, testId) => (await page.getByTestId(testId).boundingBox()).width;

async function drag(page, handleId, dx) {
  const box = await page.getByTestId(handleId).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y);
  await page.mouse.move(x + dx, y);
  await page.mouse.up();
}

describe('the item list', () => {
  const explorer = servedExplorer();

  it('searches subject, sender and recipients without regard to case, and counts what it shows', async () => {
    const { page, close } = await explorer.open(SEED);
    const countLine = page.getByTestId('count-line');
    assert.equal(await countLine.textContent(), '10 of 10 messages');
    const cases = [
      ['ALICE', 3, '3 of 10 messages (filtered)'],
      ['carol', 1, '1 of 10 messages (filtered)'],
      ['subject M4', 1, '1 of 10 messages (filtered)'],
      ['a*', 0, '0 of 10 messages (filtered)'],
      ['', 10, '10 of 10 messages'],
    ];
    for (const [query, shown, line] of cases) {
      await page.getByTestId('search-box').fill(query);
      await countLine.filter({ hasText: line }).waitFor();
      assert.equal(await page.getByTestId('message-row').count(), shown, query);
    }
    await close();
  });

  it('reads "1 of 1 message" for a folder of one item, and fills the columns from the item', async () => {
    const one = item('only', { Subject: '', From: '', Size: 2048, HasAttachments: true, Date: 'not a date' });
    const { page, close } = await explorer.open({ ...SEED, messages: [one] });
    assert.equal(await page.getByTestId('count-line').textContent(), '1 of 1 message');
    const cells = await page.getByTestId('message-row').locator('span').allTextContents();
    assert.deepEqual(cells, ['(No Subject)', 'Unknown Sender', 'not a date', '2 KB', '']);
    assert.equal(await page.getByTestId('message-row').locator('img[src="/icon/attachments.svg"]').count(), 1);
    await page.getByTestId('message-row').click();
    assert.equal(await page.getByTestId('message-row').getAttribute('aria-selected'), 'true');
    await close();
  });

  it('draws only the rows in view of 10,000 items, and scrolls, searches and selects among all of them', async () => {
    const many = Array.from({ length: 10_000 }, (_, n) => item(`n${n}`, { Subject: `Meeting ${n}` }));
    const { page, close } = await explorer.open({ ...SEED, messages: many });
    assert.equal(await page.getByTestId('count-line').textContent(), '10000 of 10000 messages');
    assert.ok((await rows(page).count()) < 100, 'only the rows in view are drawn');
    await page.getByTestId('message-rows').evaluate((box) => (box.scrollTop = box.scrollHeight));
    await page.getByText('Meeting 9999', { exact: true }).waitFor();
    await page.getByText('Meeting 9999', { exact: true }).click();
    assert.equal((await page.locator('[data-testid="message-row"][aria-selected="true"]').textContent()).startsWith('Meeting 9999'), true);
    await page.getByTestId('search-box').fill('Meeting 999');
    await page.getByTestId('count-line').filter({ hasText: '11 of 10000 messages (filtered)' }).waitFor();
    assert.equal(await rows(page).count(), 11);
    await close();
  });

  it('opens rows with the keyboard: Tab reaches the list, the arrows move, Enter and Space open', async () => {
    const { page, close } = await explorer.open(SEED);
    await rows(page).first().focus();
    await page.keyboard.press('Enter');
    await page.getByText('Subject m0', { exact: true }).nth(1).waitFor();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press(' ');
    assert.equal(await page.locator('[data-testid="message-row"][aria-selected="true"] span').first().textContent(), 'Subject m2');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('[data-testid="message-row"][aria-selected="true"] span').first().textContent(), 'Subject m9');
    // Only one row is a Tab stop, so Tab leaves the list instead of walking its rows.
    assert.equal(await page.locator('[data-testid="message-row"][tabindex="0"]').count(), 1);
    await close();
  });

  it('shows the whole date and size at the default width, in English and in German', async () => {
    const wide = item('w', { Date: '2024-12-28T23:59:59Z', Size: 1023 * 1024 + 900 });
    for (const language of ['en', 'de']) {
      const { page, close } = await explorer.open({ ...SEED, messages: [wide] }, { storage: { language } });
      const cut = await rows(page)
        .locator('span')
        .evaluateAll((cells) => cells.slice(2, 4).filter((cell) => cell.scrollWidth > cell.clientWidth).map((cell) => cell.textContent));
      assert.deepEqual(cut, [], language);
      await close();
    }
  });

  it('tells a screen reader which row of how many it is on, and that an item has attachments', async () => {
    const marked = TEN.map((one, n) => (n === 1 ? { ...one, HasAttachments: true } : one));
    const { page, close } = await explorer.open({ ...SEED, messages: marked });
    assert.equal(await page.getByRole('grid').getAttribute('aria-rowcount'), '11');
    const places = await page.getByRole('row').evaluateAll((all) => all.map((row) => row.getAttribute('aria-rowindex')));
    assert.deepEqual(places, ['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11']);
    const second = rows(page).nth(1);
    assert.equal(await second.getByRole('img', { name: 'Has Attachments' }).count(), 1);
    assert.equal(await rows(page).getByRole('img').count(), 1);
    await page.getByTestId('search-box').fill('subject m1');
    await page.getByTestId('count-line').filter({ hasText: '1 of 10 messages (filtered)' }).waitFor();
    assert.equal(await page.getByRole('grid').getAttribute('aria-rowcount'), '2');
    await close();
  });

  it('gives the subject all the room the date, size and mark leave, at every width of the list', async () => {
    const long = item('long', { Subject: 'Quarterly planning review with the whole design team and guests' });
    const { page, close } = await explorer.open({ ...SEED, messages: [long] });
    // What the row's first column has beside the fixed ones; the sender stands under the subject, not beside it.
    const room = () =>
      rows(page).evaluate((row) => {
        const style = getComputedStyle(row);
        const inner = row.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const [subject, from, ...fixed] = [...row.children].map((cell) => cell.getBoundingClientRect());
        const gaps = parseFloat(style.columnGap) * fixed.length;
        return { subject: subject.width, from: from.width, left: inner - gaps - fixed.reduce((sum, cell) => sum + cell.width, 0) };
      });
    // 450 pixels at first, then 300 and 600.
    for (const dx of [0, -150, 300]) {
      if (dx !== 0) await drag(page, 'list-resize-handle', dx);
      const { subject, from, left } = await room();
      assert.ok(Math.abs(subject - left) < 1, `${subject} of ${left} at ${dx}`);
      assert.ok(Math.abs(from - subject) < 1, `the sender ${from} under the subject ${subject}`);
    }
    // At the default width the subject shows some thirty characters.
    await drag(page, 'list-resize-handle', -150);
    assert.equal(await width(page, 'message-list'), 450);
    assert.ok((await room()).subject >= 190, String((await room()).subject));
    await close();
  });

  it('shows an all-day item with its day alone, in the list and the item view', async () => {
    const allDay = item('day', { Subject: 'Company holiday', Date: '2024-05-02T00:00:00', AllDay: true });
    const timed = item('timed', { Date: '2024-05-02T00:00:00' });
    const { page, close } = await explorer.open({ ...SEED, messages: [allDay, timed] });
    const day = await page.evaluate(() => new Date(2024, 4, 2).toLocaleDateString());
    const midnight = await page.evaluate(() => new Date('2024-05-02T00:00:00').toLocaleString());
    const dates = await rows(page).evaluateAll((all) => all.map((row) => row.children[2].textContent));
    assert.deepEqual(dates, [day, midnight]);
    await rows(page).first().click();
    assert.equal(await page.getByTestId('item-date').textContent(), day);
    await close();
  });

  it('counts the items in the language of the screen', async () => {
    const cases = [
      ['de', TEN, '10 von 10 Nachrichten'],
      ['ru', TEN.slice(0, 1), '1 из 1 сообщения'],
    ];
    for (const [language, messages, line] of cases) {
      const { page, close } = await explorer.open({ ...SEED, messages }, { storage: { language } });
      assert.equal(await page.getByTestId('count-line').textContent(), line, language);
      await close();
    }
  });

  it('drags the panes within their limits and shrinks them when the window narrows', async () => {
    const { page, close } = await explorer.open(SEED);
    assert.equal(await width(page, 'folder-pane'), 240);
    assert.equal(await width(page, 'message-list'), 450);
    await drag(page, 'folder-resize-handle', -200);
    assert.equal(await width(page, 'folder-pane'), 150);
    await drag(page, 'folder-resize-handle', 400);
    assert.equal(await width(page, 'folder-pane'), 400);
    await drag(page, 'list-resize-handle', -400);
    assert.equal(await width(page, 'message-list'), 200);
    await drag(page, 'list-resize-handle', 700);
    assert.equal(await width(page, 'message-list'), 800);
    assert.equal(await page.evaluate(() => document.body.style.userSelect), '');

    await page.setViewportSize({ width: 1032, height: 600 });
    await page.waitForFunction(() => document.querySelector('[data-testid="folder-pane"]').getBoundingClientRect().width === 200);
    assert.equal(await width(page, 'folder-pane'), 200);
    assert.equal(await width(page, 'message-list'), 400);
    await close();
  });

  it('switches among the ready files only, and forgets the folder, the items and the expansion', async () => {
    const other = importedFile('other.cal', { Folders: [{ Id: 'o', DisplayName: 'Only', ContentCount: 2 }] });
    const broken = importedFile('broken.cal', null, { status: 'error', error: 'bad' });
    const storage = { explorer_expanded_folders: '["g"]', explorer_selected_folder_id: 'f', explorer_selected_file_path: FILE.path };
    const { page, bridge, close } = await explorer.open({ ...SEED, pstFiles: [FILE, broken, other] }, { storage });
    const switcher = page.getByTestId('file-switcher');
    assert.deepEqual(await switcher.locator('option').allTextContents(), ['work.cal', 'other.cal']);
    await switcher.selectOption(other.id);
    await page.locator('[data-folder-id="o"]').waitFor();
    await page.getByText('Select a folder to view messages').waitFor();
    assert.deepEqual(await storeField(page, 'messages'), []);
    assert.equal((await storeField(page, 'selectedFile')).id, other.id);
    const stored = await page.evaluate(() => [
      localStorage.getItem('explorer_expanded_folders'),
      localStorage.getItem('explorer_selected_folder_id'),
    ]);
    assert.deepEqual(stored, [null, null]);
    assert.deepEqual(await callsOf(bridge, 'pst_explore'), []);
    await close();
  });

  it('goes back to the import and on to the conversion', async () => {
    const { page, close } = await explorer.open(SEED);
    await page.getByRole('button', { name: 'Next' }).click();
    assert.equal(await storeField(page, 'currentScreen'), 'convert');
    await close();
    const again = await explorer.open(SEED);
    await again.page.getByRole('button', { name: 'Previous' }).click();
    assert.equal(await storeField(again.page, 'currentScreen'), 'add_pst');
    await again.close();
  });

  it('offers the import when no file has been imported', async () => {
    const { page, close } = await explorer.open({});
    await page.getByText('No ICS File Selected').waitFor();
    await page.getByRole('button', { name: 'Add ICS' }).click();
    assert.equal(await storeField(page, 'currentScreen'), 'import');
    await close();
  });
});
