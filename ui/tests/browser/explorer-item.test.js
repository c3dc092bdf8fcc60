import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { describe, it } from 'node:test';

import { callsOf, importedFile, item, servedExplorer } from './explorer-page.js';

const FOLDER = { Id: 'f', DisplayName: 'Meetings', ContentCount: 2 };
const TREE = { Folders: [FOLDER] };
const FILE = importedFile('work.cal', TREE);
const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const base64 = (text) => Buffer.from(text, 'utf8').toString('base64');
const ATTACHMENTS = [
  { Id: 'a0', FileName: 'agenda.txt', Size: 12 },
  { Id: 'a1', FileName: '', Size: 0 },
];
const WITH_ATTACHMENTS = item('0123456789abcdef', { Subject: 'Planning', HasAttachments: true, Attachments: ATTACHMENTS });
const seed = (messages) => ({ pstFiles: [FILE], selectedFile: FILE, folderTree: TREE, selectedFolder: FOLDER, messages });

async function openItem(explorer, message, options) {
  const opened = await explorer.open(seed([message, item('other')]), options);
  await opened.page.getByTestId('message-row').first().click();
  return opened;
}

describe('the item view', () => {
  const explorer = servedExplorer();

  it('shows the header, details and attachments of the chosen item', async () => {
    const { page, close } = await openItem(explorer, WITH_ATTACHMENTS);
    assert.equal(await page.getByTestId('item-subject').textContent(), 'Planning');
    assert.equal(await page.getByTestId('item-id').textContent(), '01234567...');
    assert.equal(await page.getByTestId('item-attachment-count').textContent(), '2 Attachments');
    const details = await page.getByTestId('item-details').locator('> div > div:last-child').allTextContents();
    assert.deepEqual(details, ['1.17 KB', 'Meetings', 'Yes', '2']);
    assert.deepEqual(await page.getByTestId('attachment-entry').allTextContents(), ['agenda.txt(12 Bytes)', 'attachment_1']);
    await page.getByTestId('attachments-toggle').click();
    assert.equal(await page.getByTestId('attachment-entry').count(), 0);
    await close();
  });

  it('shows the plain preview as it stands, or that there is no content', async () => {
    const cases = [
      [item('p', { HasAttachments: true, Attachments: undefined, Preview: 'line one\n  line  two' }), 'line one\n  line  two', '0 Attachments'],
      [item('q', { Preview: '' }), 'No content available', null],
    ];
    for (const [message, text, count] of cases) {
      const { page, close } = await openItem(explorer, message);
      assert.equal(await page.getByTestId('item-preview').textContent(), text);
      if (count) assert.equal(await page.getByTestId('item-attachment-count').textContent(), count);
      assert.equal(await page.getByTestId('message-body-frame').count(), 0);
      await close();
    }
  });

  it('names the file switcher, the body frame and the dialog close button in the language of the screen', async () => {
    const message = item('0123456789abcdef', { Body: '<p>Agenda</p>', HasAttachments: true, Attachments: ATTACHMENTS });
    const cases = [
      ['en', 'ICS file', 'Message body', 'Close'],
      ['de', 'ICS-Datei', 'Nachrichtentext', 'Schließen'],
      ['ru', 'Файл ICS', 'Текст сообщения', 'Закрыть'],
    ];
    for (const [language, switcher, body, closeName] of cases) {
      const { page, close } = await explorer.open(
        { ...seed([message]), pstFiles: [FILE, importedFile('home.cal', TREE)] },
        { storage: { language }, handlers: { pst_extract_attachment: { defer: true } } },
      );
      assert.equal(await page.getByRole('combobox', { name: switcher, exact: true }).count(), 1, language);
      await page.getByTestId('message-row').first().click();
      assert.equal(await page.getByTestId('message-body-frame').getAttribute('title'), body, language);
      await page.getByTestId('attachment-entry').first().click();
      await page.getByTestId('attachment-dialog').getByRole('button', { name: closeName, exact: true }).click();
      await page.getByTestId('attachment-dialog').waitFor({ state: 'detached' });
      await close();
    }
  });
});

describe('the attachment dialog', () => {
  const explorer = servedExplorer();

  it('previews each kind of attachment by its type and name', async () => {
    const cases = [
      ['picture by type', { MediaType: 'image/png', FileName: 'chart', Content: PNG }, 'picture', 'Image Preview'],
      ['picture by name, undecodable', { MediaType: 'application/octet-stream', FileName: 'Photo.JPG', Content: base64('not a picture') }, 'picture', 'Image failed to load'],
      ['text in UTF-8', { MediaType: 'text/plain', FileName: 'notes', Content: base64('Réunion d’équipe\n') }, 'text', 'Réunion d’équipe'],
      // Bytes that are no UTF-8 (here Latin-1) are shown one character per byte.
      ['text in other bytes', { MediaType: 'text/plain', FileName: 'notes', Content: Buffer.from('café', 'latin1').toString('base64') }, 'text', 'café'],
      ['text by name', { MediaType: '', FileName: 'list.CSV', Content: base64('a,b') }, 'text', 'Text Preview'],
      ['pdf by name in capitals', { MediaType: 'application/octet-stream', FileName: 'REPORT.PDF', Content: base64('%PDF') }, 'pdf', 'PDF Document'],
      ['word', { MediaType: 'application/octet-stream', FileName: 'letter.docx', Content: base64('PK') }, 'word', 'Word Document'],
      ['other', { MediaType: 'application/zip', FileName: 'archive.zip', Content: base64('PK') }, 'other', 'Preview not available for this file type'],
    ];
    for (const [name, answer, kind, shown] of cases) {
      const { page, bridge, close } = await openItem(explorer, WITH_ATTACHMENTS, {
        handlers: { pst_extract_attachment: { value: { Size: 12, ...answer } } },
      });
      await page.getByTestId('attachment-entry').first().click();
      const box = page.getByTestId('preview-box');
      await box.waitFor();
      assert.equal(await box.getAttribute('data-preview-kind'), kind, name);
      await box.getByText(shown).first().waitFor({ timeout: 5000 });
      assert.equal(await page.getByTestId('attachment-type').textContent(), `Type: ${answer.MediaType}`, name);
      assert.deepEqual(await callsOf(bridge, 'pst_extract_attachment'), [
        { pstFilePath: FILE.path, messageId: WITH_ATTACHMENTS.Id, attachmentIndex: 0 },
      ]);
      await close();
    }
  });

  it('drops the answer of an attachment the user has left', async () => {
    const { page, bridge, close } = await openItem(explorer, WITH_ATTACHMENTS, { handlers: { pst_extract_attachment: { defer: true } } });
    await page.getByTestId('attachment-entry').nth(0).click();
    await page.getByText('Loading attachment...').waitFor();
    await page.getByTestId('attachment-dialog').getByRole('button', { name: 'Close' }).click();
    await page.getByTestId('attachment-entry').nth(1).click();
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.pending('pst_extract_attachment').length === 2);
    await bridge.resolve('pst_extract_attachment', { FileName: 'agenda.txt', MediaType: 'text/plain', Content: base64('first'), Size: 5 });
    await page.waitForTimeout(100);
    assert.equal(await page.getByText('Loading attachment...').count(), 1);
    await bridge.resolve('pst_extract_attachment', { FileName: 'second.txt', MediaType: 'text/plain', Content: base64('second'), Size: 6 });
    await page.getByTestId('attachment-name').filter({ hasText: 'second.txt' }).waitFor();
    assert.equal(await page.getByTestId('text-preview').textContent(), 'second');
    await close();
  });

  it('downloads afresh with the type from the name, and reports what the shell says of the save', async () => {
    const answer = { FileName: 'REPORT.PDF', MediaType: 'application/octet-stream', Content: base64('%PDF-1.4 body'), Size: 13 };
    const { page, bridge, alerts, close } = await openItem(explorer, WITH_ATTACHMENTS, {
      handlers: { pst_extract_attachment: { value: answer } },
    });
    await page.evaluate(() => {
      window.__blobTypes = [];
      const create = URL.createObjectURL;
      URL.createObjectURL = (blob) => {
        window.__blobTypes.push(blob.type);
        return create(blob);
      };
    });
    await page.getByTestId('attachment-entry').first().click();
    await page.getByText('PDF Document').waitFor();

    const downloading = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Download', exact: true }).click();
    const download = await downloading;
    assert.equal(download.suggestedFilename(), 'REPORT.PDF');
    assert.equal(await readFile(await download.path(), 'utf8'), '%PDF-1.4 body');
    assert.deepEqual(await page.evaluate(() => window.__blobTypes), ['application/pdf']);
    assert.equal((await callsOf(bridge, 'pst_extract_attachment')).length, 2, 'a download asks the engine again');
    await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('window:download-finished') === 1);
    assert.deepEqual(alerts, []);
    await bridge.emit('window:download-finished', { name: 'REPORT.PDF', path: '/home/user/Downloads/REPORT.PDF' });
    await waitFor(() => alerts.length === 1);
    assert.deepEqual(alerts, ['Attachment downloaded successfully: REPORT.PDF']);

    await page.getByRole('button', { name: 'Download', exact: true }).click();
    await page.waitForFunction(() => window.__blobTypes.length === 2);
    await bridge.emit('window:download-failed', { name: 'REPORT.PDF', error: 'No space left on device' });
    await waitFor(() => alerts.length === 2);
    assert.equal(alerts[1], 'Error downloading attachment: No space left on device');
    await close();
  });

  it('shows a failed preview with a second try that downloads under the answer name or the position', async () => {
    const cases = [
      [{ FileName: 'late.txt' }, 'late.txt'],
      [{ FileName: '' }, 'attachment_1'],
    ];
    for (const [fresh, expectedName] of cases) {
      const { page, bridge, close } = await openItem(explorer, WITH_ATTACHMENTS, {
        handlers: { pst_extract_attachment: { value: { Error: 'Attachment 1 not found' } } },
      });
      await page.getByTestId('attachment-entry').nth(1).click();
      await page.getByText('Error Previewing Attachment').waitFor();
      assert.equal(await page.getByTestId('attachment-error').locator('p').nth(1).textContent(), 'Attachment 1 not found');
      await bridge.answer('pst_extract_attachment', { value: { ...fresh, MediaType: 'application/octet-stream', Content: base64('x'), Size: 1 } });
      const downloading = page.waitForEvent('download');
      await page.getByRole('button', { name: 'Download Anyway' }).click();
      assert.equal((await downloading).suggestedFilename(), expectedName);
      assert.equal((await callsOf(bridge, 'pst_extract_attachment')).length, 2);
      await close();
    }
  });

  it('says when a download cannot even start, and when the clipboard refuses a file', async () => {
    const { page, alerts, bridge, close } = await openItem(explorer, WITH_ATTACHMENTS, {
      handlers: { pst_extract_attachment: { value: { FileName: 'a.zip', MediaType: 'application/zip', Content: base64('PK'), Size: 2 } } },
    });
    await page.getByTestId('attachment-entry').first().click();
    await page.getByText('Preview not available for this file type').waitFor();
    await page.getByRole('button', { name: 'Copy File' }).click();
    await waitFor(() => alerts.length === 1);
    assert.match(alerts[0], /^(Failed to copy file to clipboard\. Try downloading instead\.|Clipboard API not supported\. Downloading file instead\.)$/);
    await bridge.answer('pst_extract_attachment', { error: 'Failed to execute backend: gone' });
    await page.getByRole('button', { name: 'Download', exact: true }).click();
    await waitFor(() => alerts.includes('Error downloading attachment: Unknown error'));
    await close();
  });
});

async function waitFor(condition, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
