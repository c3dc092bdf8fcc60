/** How the Import screen's tables show their values. */
import { formatBytes } from '../frame/formatBytes.js';

export const NOT_AVAILABLE = 'N/A';

/** A size in bytes as text; no size, or 0, is "N/A". */
export const sizeText = (size) => (typeof size === 'number' && size > 0 ? formatBytes(size) : NOT_AVAILABLE);

/** The number of folders the engine found in a file, "N/A" before it has been explored. */
export function folderCountText(folderTree) {
  if (!folderTree) return NOT_AVAILABLE;
  return String(Array.isArray(folderTree.Folders) ? folderTree.Folders.length : 0);
}

/** A status with its first letter in upper case ("ready" → "Ready"). */
export const statusLabel = (status) => (status ? status.charAt(0).toUpperCase() + status.slice(1) : '');

export const MIN_TABLE_HEIGHT = 100;
export const MAX_TABLE_HEIGHT = 600;
export const INITIAL_TABLE_HEIGHT = 200;

/** A table height kept within its bounds. */
export const clampTableHeight = (height) => Math.min(MAX_TABLE_HEIGHT, Math.max(MIN_TABLE_HEIGHT, height));

/** Whether a detected record's name or path holds the search text, ignoring letter case. */
export function matchesSearch(entry, search) {
  if (!search) return true;
  const wanted = search.toLowerCase();
  return [entry?.name, entry?.path].some((text) => typeof text === 'string' && text.toLowerCase().includes(wanted));
}

/**
 * A translated text with its first "{name}" placeholder filled in. The value goes in as it stands: a file name such
 * as "a$&.ics" must not be read as a replacement pattern.
 */
export const fillPlaceholder = (text, name, value) => text.replace(`{${name}}`, () => String(value));

/** The whole-number percentage of a detection's progress, 0 without a total. */
export const progressPercent = (current, total) => (total > 0 ? Math.round((current / total) * 100) : 0);
