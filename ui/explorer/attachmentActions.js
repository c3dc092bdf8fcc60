import { extractAttachment } from '../backend/backendApi.js';
import { saveDownload } from '../backend/downloads.js';
import { decodeBase64, downloadName, downloadType } from './attachmentFiles.js';

// A failure's text: an Error's message, or nothing for a rejection that is a plain text.
export const failureMessage = (error) => (error instanceof Error && error.message ? error.message : null);

/** Fetches an attachment afresh and saves it as a download; every outcome is a message box. */
export async function downloadAttachment(sourcePath, messageId, index, fileName) {
  let name = fileName;
  try {
    const answer = await extractAttachment(sourcePath, messageId, index);
    if (answer?.Error) throw new Error(answer.Error);
    const bytes = decodeBase64(answer?.Content);
    const type = downloadType(answer?.MediaType, fileName);
    name = downloadName(fileName, answer?.FileName, index);
    await saveDownload(bytes, type, name);
    window.alert(`Attachment downloaded successfully: ${name}`);
  } catch (error) {
    window.alert(`Error downloading attachment: ${failureMessage(error) ?? 'Unknown error'}`);
  }
}

/** Puts the attachment already in the dialog on the clipboard, or saves it where the web view has no clipboard. */
export async function copyAttachment(preview) {
  let file;
  try {
    const bytes = decodeBase64(preview.Content);
    const type = preview.MediaType || '';
    file = { bytes, type, name: preview.FileName || 'attachment' };
  } catch {
    window.alert('Error copying file to clipboard. Try downloading instead.');
    return;
  }
  const clipboard = navigator.clipboard;
  if (!clipboard || typeof clipboard.write !== 'function' || typeof ClipboardItem === 'undefined') {
    window.alert('Clipboard API not supported. Downloading file instead.');
    try {
      await saveDownload(file.bytes, file.type || 'application/octet-stream', file.name);
    } catch (error) {
      window.alert(`Error downloading attachment: ${failureMessage(error) ?? 'Unknown error'}`);
    }
    return;
  }
  try {
    const blob = new Blob([file.bytes], { type: file.type });
    await clipboard.write([new ClipboardItem({ [file.type || 'application/octet-stream']: blob })]);
    window.alert('File copied to clipboard.');
  } catch {
    window.alert('Failed to copy file to clipboard. Try downloading instead.');
  }
}
