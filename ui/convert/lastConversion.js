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

export const RUN_SETTINGS_KEY = 'lastConversionRunSettings';

function storedRuns() {
  try {
    const runs = JSON.parse(localStorage.getItem(RUN_SETTINGS_KEY) ?? '{}');
    return runs && typeof runs === 'object' && !Array.isArray(runs) ? runs : {};
  } catch {
    return {};
  }
}

function storeRuns(runs) {
  try {
    localStorage.setItem(RUN_SETTINGS_KEY, JSON.stringify(runs));
  } catch (error) {
    console.error('Failed to save the run settings to localStorage:', error);
  }
}

/**
 * Keeps the settings a file's conversion starts with (engine format, output folder, options), so that a resume after
 * a restart of the program goes on with the options of the interrupted run, not with those on the screen.
 */
export function rememberRunSettings(filePath, settings) {
  storeRuns({ ...storedRuns(), [filePath]: settings });
}

/** The settings a file's last conversion started with, or null. */
export const recallRunSettings = (filePath) => storedRuns()[filePath] ?? null;

/** Forgets a file's run settings once its conversion has completed: nothing of it is left to resume. */
export function forgetRunSettings(filePath) {
  const runs = storedRuns();
  if (!(filePath in runs)) return;
  delete runs[filePath];
  storeRuns(runs);
}
