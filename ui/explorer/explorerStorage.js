import { readStored, removeStored, writeStored } from '../frame/storage.js';

// The Explorer keeps its tree and selection under these keys; they describe the chosen file only. Users have them
// stored, so the texts stay as they are.
export const EXPANDED_FOLDERS_KEY = 'explorer_expanded_folders';
export const SELECTED_FOLDER_KEY = 'explorer_selected_folder_id';
export const SELECTED_FILE_KEY = 'explorer_selected_file_path';
export const EXPLORER_STATE_KEYS = [EXPANDED_FOLDERS_KEY, SELECTED_FOLDER_KEY, SELECTED_FILE_KEY];

/** The stored expansion set; anything but a JSON array of identifiers gives an empty set. */
export function readExpandedFolders() {
  const text = readStored(EXPANDED_FOLDERS_KEY);
  if (text === null) return new Set();
  try {
    const ids = JSON.parse(text);
    if (Array.isArray(ids) && ids.every((id) => typeof id === 'string')) return new Set(ids);
  } catch {
    // An unreadable list is as good as none.
  }
  return new Set();
}

export const writeExpandedFolders = (ids) => writeStored(EXPANDED_FOLDERS_KEY, JSON.stringify([...ids]));

export function writeSelectedFolder(folderId, filePath) {
  writeStored(SELECTED_FOLDER_KEY, folderId);
  writeStored(SELECTED_FILE_KEY, filePath);
}

/** The stored folder identifier, when it was stored for this file path. */
export function storedFolderFor(filePath) {
  const id = readStored(SELECTED_FOLDER_KEY);
  if (id === null || readStored(SELECTED_FILE_KEY) !== filePath) return null;
  return id;
}

/** Forgets the tree and the folder, and keeps the file they were stored for. */
export function forgetFolderChoice() {
  for (const key of [EXPANDED_FOLDERS_KEY, SELECTED_FOLDER_KEY]) removeStored(key);
}

/** Removes the Explorer's saved state in order; the first refusal leaves the remaining keys in place. */
export function clearExplorerState() {
  try {
    const store = globalThis.localStorage;
    if (!store) return;
    for (const key of EXPLORER_STATE_KEYS) store.removeItem(key);
  } catch (error) {
    console.error('Error clearing explorer state from localStorage:', error);
  }
}
