import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { callsOf, importedFile, item, servedExplorer, storeField, waitForListeners } from './explorer-page.js';

const TREE = {
  Folders: [
    {
      Id: '1',
      DisplayName: 'Calendar',
      ContentCount: 3,
      HasSubFolders: true,
      SubFolders: [{ Id: '1a', DisplayName: 'Holidays', ContentCount: 0 }],
    },
    { Id: '2', DisplayName: 'Tasks', ContentCount: -1 },
  ],
};
// A file whose name does not end in .ics shows the folder pane.
const FILE = importedFile('work.cal', TREE);
const PATH = FILE.path;
const SEED = { pstFiles: [FILE], selectedFile: FILE, folderTree: TREE };
const DEFERRED = { pst_extract_folder: { defer: true }, pst_cancel: { value: 'cancelled' } };

const folderName = (page, id) => page.locator(`[data-folder-id="${id}"] [data-testid="folder-name"]`);
const rows = (page) => page.getByTestId('message-row');
const dialog = (page) => page.getByTestId('progress-dialog');
const started = (extractionId, folderId) => ({ extractionId, pstFilePath: PATH, folderId });

async function startLoad(page, folderId) {
  await folderName(page, folderId).click();
  await waitForListeners(page, 'extract-progress');
}

async function rowSubjects(page) {
  return rows(page).locator('span:first-child').allTextContents();
}

describe('loading a folder', () => {
  const explorer = servedExplorer();

  it('fills the list item by item under the dialog, then shows the answer and ends its listening', async () => {
    const { page, bridge, close } = await explorer.open(SEED, { handlers: DEFERRED });
    await startLoad(page, '1');
    assert.equal(await page.getByTestId('progress-message').textContent(), 'Initializing...');
    assert.equal(await page.getByTestId('progress-count').textContent(), '0 items');
    assert.deepEqual(await callsOf(bridge, 'pst_extract_folder'), [{ pstFilePath: PATH, folderId: '1' }]);

    await bridge.emit('extract-started', started('extract_1', '1'));
    await bridge.emit('extract-progress', { extractionId: 'extract_1', current: 1, total: 3, message: 'Reading items' });
    await page.getByTestId('progress-count').filter({ hasText: '1 / 3 (33%)' }).waitFor();
    assert.equal(await page.getByTestId('progress-message').textContent(), 'Reading items');
    await bridge.emit('extract-items', { extractionId: 'extract_1', items: [item('a')] });
    await bridge.emit('extract-items', { extractionId: 'extract_1', items: [item('b')] });
    await page.waitForFunction(() => window.__APP_STORE__.messages.length === 2);

    // The answer holds one item more than the events brought: the list shows the answer's.
    await bridge.resolve('pst_extract_folder', { Messages: [item('a'), item('b'), item('c')], TotalMessages: 3 });
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(await rowSubjects(page), ['Subject a', 'Subject b', 'Subject c']);
    assert.equal(await page.getByTestId('count-line').textContent(), '3 of 3 messages');
    for (const event of ['extract-started', 'extract-items', 'extract-progress']) {
      assert.equal(await page.evaluate((e) => window.__CALYVEX_MOCK__.listenerCount(e), event), 0, event);
    }
    assert.equal(await storeField(page, 'selectedFolder').then((f) => f.Id), '1');
    assert.equal(await page.evaluate(() => localStorage.getItem('explorer_selected_folder_id')), '1');
    assert.equal(await page.evaluate(() => localStorage.getItem('explorer_selected_file_path')), PATH);

    // A loaded folder is not loaded again.
    await folderName(page, '1').click();
    await page.waitForTimeout(100);
    assert.equal((await callsOf(bridge, 'pst_extract_folder')).length, 1);
    await close();
  });

  it('cancels a started run, keeps what arrived, says nothing of the kill, and can load the folder again', async () => {
    const { page, bridge, close } = await explorer.open(SEED, { handlers: DEFERRED });
    await startLoad(page, '1');
    await bridge.emit('extract-started', started('extract_7', '1'));
    await bridge.emit('extract-items', { extractionId: 'extract_7', items: [item('a')] });
    await bridge.emit('extract-items', { extractionId: 'extract_7', items: [item('b')] });
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await bridge.waitForCall('pst_cancel'), { conversionId: 'extract_7' });
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(await rowSubjects(page), ['Subject a', 'Subject b']);

    // Items after the cancel are not taken; the killed run's failure leaves the list as it is, and the list says it
    // holds only part of the folder because of the cancel, not because of a failure.
    await bridge.emit('extract-items', { extractionId: 'extract_7', items: [item('late')] });
    await bridge.resolve('pst_extract_folder', { error: 'Backend command failed: ' });
    await page.getByRole('button', { name: 'Load again' }).waitFor();
    assert.deepEqual(await rowSubjects(page), ['Subject a', 'Subject b']);
    assert.equal(await page.getByTestId('list-notice').textContent(), 'Loading cancelled: 2 of 3 items loadedLoad again');

    await page.getByRole('button', { name: 'Load again' }).click();
    await waitForListeners(page, 'extract-items');
    assert.equal((await callsOf(bridge, 'pst_extract_folder')).length, 2);
    await bridge.resolve('pst_extract_folder', { Messages: [item('a'), item('b'), item('c')], TotalMessages: 3 });
    await dialog(page).waitFor({ state: 'detached' });
    assert.equal(await rows(page).count(), 3);
    assert.equal(await page.getByTestId('list-notice').count(), 0);
    await close();
  });

  it('cancels before the run is known by stopping the run as soon as its start names it', async () => {
    const { page, bridge, close } = await explorer.open(SEED, { handlers: DEFERRED });
    await startLoad(page, '1');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(await callsOf(bridge, 'pst_cancel'), []);
    await bridge.emit('extract-started', started('extract_5', '1'));
    assert.deepEqual(await bridge.waitForCall('pst_cancel'), { conversionId: 'extract_5' });
    await bridge.emit('extract-items', { extractionId: 'extract_5', items: [item('x')] });
    await bridge.resolve('pst_extract_folder', { error: 'Backend command failed: ' });
    await page.getByTestId('load-outcome').filter({ hasText: 'Loading cancelled: 0 of 3 items loaded' }).waitFor();
    assert.equal(await rows(page).count(), 0);
    assert.equal(await page.getByText('This folder is empty').count(), 0);
    await close();
  });

  it('lets a newer load alone: a replaced run answers and sends events without effect', async () => {
    const { page, bridge, close } = await explorer.open(SEED, { handlers: DEFERRED });
    await startLoad(page, '1');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    await folderName(page, '2').click();
    await page.getByTestId('progress-count').filter({ hasText: '0 items' }).waitFor();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.pending('pst_extract_folder').length === 2);

    // Before the second run's start is known: its own early item is kept, the other run's is not.
    await bridge.emit('extract-items', { extractionId: 'extract_2', items: [item('b1')] });
    await bridge.emit('extract-items', { extractionId: 'extract_1', items: [item('a9')] });
    await bridge.emit('extract-progress', { extractionId: 'extract_1', current: 9, total: 9, message: 'other run' });
    await bridge.emit('extract-started', started('extract_1', '1'));
    await bridge.emit('extract-started', started('extract_2', '2'));
    await bridge.emit('extract-items', { extractionId: 'extract_1', items: [item('a10')] });
    await page.waitForFunction(() => window.__APP_STORE__.messages.length === 1);

    // The first run's answer comes first: nothing changes.
    await bridge.resolve('pst_extract_folder', { Messages: [item('a1'), item('a2'), item('a3')], TotalMessages: 3 });
    await page.waitForTimeout(100);
    assert.equal(await dialog(page).count(), 1);
    assert.equal(await page.getByTestId('progress-count').textContent(), '0 items');
    assert.deepEqual((await storeField(page, 'messages')).map((m) => m.Id), ['b1']);

    await bridge.resolve('pst_extract_folder', { Messages: [item('b1')], TotalMessages: 1 });
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(await rowSubjects(page), ['Subject b1']);
    assert.equal(await page.getByTestId('count-line').textContent(), '1 of 1 message');
    assert.equal((await storeField(page, 'selectedFolder')).Id, '2');
    await close();
  });

  it('shows a failed load in the list pane, and a plain rejection with the fixed text', async () => {
    const cases = [
      [{ value: { Error: 'The calendar is damaged' } }, 'The calendar is damaged'],
      [{ value: { error: 'CalyvexEngine not found at /opt/x' } }, 'CalyvexEngine not found at /opt/x'],
      [{ error: 'Failed to execute backend: denied' }, 'Failed to load folder messages'],
    ];
    for (const [answer, shown] of cases) {
      const { page, bridge, close } = await explorer.open(SEED, { handlers: { pst_extract_folder: answer } });
      await folderName(page, '1').click();
      await page.getByTestId('list-notice').filter({ hasText: shown }).waitFor();
      assert.equal(await dialog(page).count(), 0, shown);
      // A failure is not an empty folder.
      assert.equal(await page.getByTestId('load-outcome').textContent(), 'Loading failed', shown);
      assert.equal(await page.getByText('This folder is empty').count(), 0, shown);
      await page.getByRole('button', { name: 'Load again' }).click();
      await page.waitForFunction(() => window.__CALYVEX_MOCK__.calls.filter((c) => c.name === 'pst_extract_folder').length === 2);
      assert.equal((await callsOf(bridge, 'pst_extract_folder')).length, 2);
      await close();
    }
  });

  it('holds the keyboard in the progress dialog: nothing behind it takes a key', async () => {
    const other = importedFile('other.cal', TREE);
    const { page, bridge, close } = await explorer.open({ ...SEED, pstFiles: [FILE, other] }, { handlers: DEFERRED });
    await startLoad(page, '1');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'progress-cancel');
    const behind = page.getByTestId('explorer-behind-dialog');
    for (let press = 0; press < 12; press += 1) {
      await page.keyboard.press(press % 2 ? 'Shift+Tab' : 'Tab');
      assert.equal(await behind.evaluate((node) => node.contains(document.activeElement)), false, `press ${press}`);
    }
    await page.keyboard.type('x');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.getByTestId('search-box').inputValue(), '');
    assert.deepEqual(await callsOf(bridge, 'pst_extract_folder'), [{ pstFilePath: PATH, folderId: '1' }]);
    assert.equal((await storeField(page, 'selectedFile')).id, FILE.id);
    await close();
  });

  it('tells after fifty minutes that the load takes long, and goes on loading', async () => {
    const { page, close } = await explorer.open(SEED, { handlers: DEFERRED, clock: true });
    await startLoad(page, '1');
    await page.clock.runFor(2_999_000);
    assert.equal(await page.getByTestId('progress-notice').count(), 0);
    await page.clock.runFor(2_000);
    await page.getByTestId('progress-notice').waitFor();
    assert.match(await page.getByTestId('progress-notice').textContent(), /^Loading is taking longer than expected\./);
    assert.equal(await dialog(page).count(), 1);
    await close();
  });
});

describe('a calendar file', () => {
  const explorer = servedExplorer();
  const calendarTree = (count) => ({ Folders: [{ Id: 'cal', DisplayName: 'Team', ContentCount: count }, { Id: 'b', DisplayName: 'B', ContentCount: 4 }] });

  it('shows no folder pane and loads its first folder by itself under the dialog', async () => {
    const file = importedFile('team.ICS', calendarTree(2));
    const { page, bridge, close } = await explorer.open({ pstFiles: [file], selectedFile: file, folderTree: file.folderTree }, { handlers: DEFERRED });
    await dialog(page).waitFor();
    assert.equal(await page.getByTestId('folder-pane').count(), 0);
    assert.equal(await page.getByTestId('folder-resize-handle').count(), 0);
    assert.deepEqual(await callsOf(bridge, 'pst_extract_folder'), [{ pstFilePath: file.path, folderId: 'cal' }]);
    const list = await page.getByTestId('message-list').boundingBox();
    const screen = await page.locator('[data-screen="Explorer"]').boundingBox();
    assert.ok(list.x - screen.x <= 16, 'the list pane is the first pane');
    await bridge.resolve('pst_extract_folder', { Messages: [item('m1'), item('m2')], TotalMessages: 2 });
    await rows(page).nth(1).waitFor();
    await close();
  });

  it('a file switch during a load stops the old load and loads the new file, whose answer alone fills the list', async () => {
    // An empty first folder loads without the dialog, so the switcher stays in reach while it loads.
    const first = importedFile('first.ics', calendarTree(0));
    const second = importedFile('second.ics', calendarTree(2));
    const seed = { pstFiles: [first, second], selectedFile: first, folderTree: first.folderTree };
    const { page, bridge, close } = await explorer.open(seed, { handlers: DEFERRED });
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.pending('pst_extract_folder').length === 1);
    await bridge.emit('extract-started', { extractionId: 'extract_old', pstFilePath: first.path, folderId: 'cal' });
    await page.getByTestId('file-switcher').selectOption(second.id);
    assert.deepEqual(await bridge.waitForCall('pst_cancel'), { conversionId: 'extract_old' });
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.pending('pst_extract_folder').length === 2);
    assert.deepEqual((await callsOf(bridge, 'pst_extract_folder'))[1], { pstFilePath: second.path, folderId: 'cal' });

    // The old run ends first and changes nothing; the new one fills the list.
    await bridge.resolve('pst_extract_folder', { error: 'Backend command failed: ' });
    await bridge.resolve('pst_extract_folder', { Messages: [item('n1'), item('n2')], TotalMessages: 2 });
    await rows(page).nth(1).waitFor();
    assert.deepEqual(await rowSubjects(page), ['Subject n1', 'Subject n2']);
    assert.equal(await page.getByText('Choose a folder from the left panel').count(), 0);
    await close();
  });

  it('loads an empty first folder once, without the dialog, and does not start again', async () => {
    const file = importedFile('empty.ics', calendarTree(0));
    const handlers = { pst_extract_folder: { value: { Messages: [], TotalMessages: 0 } } };
    const { page, bridge, close } = await explorer.open({ pstFiles: [file], selectedFile: file, folderTree: file.folderTree }, { handlers });
    await page.getByText('No messages found').waitFor();
    await page.getByText('This folder is empty').waitFor();
    await page.waitForTimeout(300);
    assert.equal((await callsOf(bridge, 'pst_extract_folder')).length, 1);
    await close();
  });
});

describe('the tree and the last folder', () => {
  const explorer = servedExplorer();
  const storage = (path) => ({ explorer_selected_folder_id: '1a', explorer_selected_file_path: path });

  it('selects the stored folder again only for the same file, without loading it', async () => {
    const same = await explorer.open(SEED, { storage: storage(PATH), handlers: DEFERRED });
    await same.page.waitForFunction(() => window.__APP_STORE__.selectedFolder?.Id === '1a');
    await same.page.getByText('No messages found').waitFor();
    assert.deepEqual(await callsOf(same.bridge, 'pst_extract_folder'), []);
    await same.close();

    const other = await explorer.open(SEED, { storage: storage('/home/user/other.cal'), handlers: DEFERRED });
    await other.page.getByText('Select a folder to view messages').waitFor();
    assert.equal(await storeField(other.page, 'selectedFolder'), null);
    await other.close();
  });

  it('loads a missing tree and shows its failure in the list pane', async () => {
    const bare = importedFile('bare.cal', null);
    const loaded = await explorer.open({ pstFiles: [bare], selectedFile: bare }, { handlers: { pst_explore: { value: TREE } } });
    await folderName(loaded.page, '2').waitFor();
    assert.deepEqual(await callsOf(loaded.bridge, 'pst_explore'), [{ pstFilePath: bare.path }]);
    assert.deepEqual((await storeField(loaded.page, 'selectedFile')).folderTree, TREE);
    await loaded.close();

    const failed = await explorer.open({ pstFiles: [bare], selectedFile: bare }, { handlers: { pst_explore: { error: 'gone' } } });
    await failed.page.getByTestId('list-notice').filter({ hasText: 'Failed to load folder structure' }).waitFor();
    await failed.page.getByText('No folders found').waitFor();
    await failed.close();
  });

  it('expands with the chevron without loading, and keeps the expansion across a new start', async () => {
    const { page, bridge, close } = await explorer.open(SEED, { handlers: DEFERRED });
    assert.equal(await page.locator('[data-folder-id="1a"]').count(), 0);
    await page.locator('[data-folder-id="1"] [data-testid="folder-chevron"]').click();
    await page.locator('[data-folder-id="1a"]').waitFor();
    assert.deepEqual(await callsOf(bridge, 'pst_extract_folder'), []);
    assert.equal(await page.evaluate(() => localStorage.getItem('explorer_expanded_folders')), '["1"]');
    assert.equal(await page.locator('[data-folder-id="2"] [data-testid="folder-count"]').textContent(), '?');
    // An empty leaf is chosen without an engine run.
    await folderName(page, '1a').click();
    await page.getByText('This folder is empty').waitFor();
    assert.deepEqual(await callsOf(bridge, 'pst_extract_folder'), []);
    await page.reload();
    await page.locator('[data-folder-id="1a"]').waitFor();
    await close();
  });
});
