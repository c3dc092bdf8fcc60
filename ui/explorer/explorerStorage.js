import { readStored, writeStored } from '../frame/storage.js';

export const EXPANDED_FOLDERS_KEY = 'explorer_expanded_folders';
export const SELECTED_FOLDER_KEY = 'explorer_selected_folder_id';
export const SELECTED_FILE_KEY = 'explorer_selected_file_path';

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

export function forgetFolderChoice() {
  for (const key of [EXPANDED_FOLDERS_KEY, SELECTED_FOLDER_KEY]) {
    try {
      globalThis.localStorage?.removeItem(key);
    } catch (error) {
      console.warn(`Could not remove "${key}" from localStorage:`, error);
    }
  }
}
