// The Explorer screen keeps its tree and selection under these keys; they describe the chosen file only.
export const EXPLORER_STATE_KEYS = [
  'explorer_expanded_folders',
  'explorer_selected_folder_id',
  'explorer_selected_file_path',
];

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
