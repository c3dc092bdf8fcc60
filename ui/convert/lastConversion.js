// The last conversion the shell announced, kept in local storage across runs of the program. The offer to resume
// asks the shell for a checkpoint and does not read these keys.

export const CHECKPOINT_PATH_KEY = 'lastConversionCheckpointPath';
export const PST_PATH_KEY = 'lastConversionPstPath';

/** Records a run's checkpoint path and input file from its "convert-started" payload. */
export function rememberLastConversion({ checkpointPath, filePath }) {
  if (!checkpointPath) return;
  try {
    localStorage.setItem(CHECKPOINT_PATH_KEY, checkpointPath);
    localStorage.setItem(PST_PATH_KEY, filePath || '');
  } catch (error) {
    console.error('Failed to save checkpoint path to localStorage:', error);
  }
}

/** Forgets the last conversion once nothing of it is left to resume. */
export function forgetLastConversion({ quiet = false } = {}) {
  try {
    localStorage.removeItem(CHECKPOINT_PATH_KEY);
    localStorage.removeItem(PST_PATH_KEY);
  } catch (error) {
    if (!quiet) console.error('Failed to clear checkpoint path from localStorage:', error);
  }
}
