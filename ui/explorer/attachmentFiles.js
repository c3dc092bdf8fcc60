/** Types by file extension, for downloads whose own type says nothing ("application/octet-stream"). */
export const mimeByExtension = Object.freeze({
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  bmp: 'image/bmp',
  txt: 'text/plain',
  csv: 'text/csv',
  pdf: 'application/pdf',
  doc: 'application/msword',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xls: 'application/vnd.ms-excel',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  ppt: 'application/vnd.ms-powerpoint',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
});

const OCTET_STREAM = 'application/octet-stream';
const PICTURE_ENDINGS = ['.png', '.jpg', '.jpeg', '.gif', '.bmp'];

/** Which preview the attachment dialog shows for an answer: picture, text, pdf, word or other. */
export function previewKind(mediaType, fileName) {
  const type = typeof mediaType === 'string' ? mediaType : '';
  const name = (typeof fileName === 'string' ? fileName : '').toLowerCase();
  if (type.startsWith('image/') || PICTURE_ENDINGS.some((ending) => name.endsWith(ending))) return 'picture';
  if (type === 'text/plain' || type === 'text/csv' || name.endsWith('.txt') || name.endsWith('.csv')) return 'text';
  if (type === 'application/pdf' || name.endsWith('.pdf')) return 'pdf';
  if (name.endsWith('.doc') || name.endsWith('.docx')) return 'word';
  return 'other';
}

/** The bytes of standard base64 text; throws on text that is not base64. */
export function decodeBase64(content) {
  const binary = atob(typeof content === 'string' ? content : '');
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/**
 * The text preview: bytes that are valid UTF-8 read as UTF-8, any others one character per byte (U+0000 to U+00FF);
 * content that is not base64 gives null.
 */
export function bytesAsText(content) {
  let binary;
  try {
    binary = atob(typeof content === 'string' ? content : '');
  } catch {
    return null;
  }
  const bytes = Uint8Array.from(binary, (character) => character.charCodeAt(0));
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return binary;
  }
}

/** The type a download is saved with: the answer's own, else one from the passed name's extension. */
export function downloadType(mediaType, fileName) {
  const type = mediaType || OCTET_STREAM;
  if (type !== OCTET_STREAM || !fileName) return type;
  const dot = fileName.lastIndexOf('.');
  const extension = (dot === -1 ? fileName : fileName.slice(dot + 1)).toLowerCase();
  return Object.hasOwn(mimeByExtension, extension) ? mimeByExtension[extension] : type;
}

/** The name a download is saved under: the passed name, else the answer's, else "attachment_" and the position. */
export function downloadName(passedName, answerName, index) {
  return passedName || answerName || `attachment_${index}`;
}

/** The name shown for an attachment entry. */
export const attachmentLabel = (attachment, index) => attachment?.FileName || `attachment_${index}`;
