/**
 * The screens' one road to the shell's engine commands. Each wrapper sends its command with a fixed set of argument
 * keys and turns the two ways a command can fail into one rejection: a resolved object with a non-empty lower-case
 * `error` becomes a thrown Error carrying that text, and a rejected call's text is passed on as it is. Engine answers
 * with a PascalCase `Error` are data, returned like any other value; the screens look at them.
 */
import { invoke, listen } from './bridge.js';
import { forConsole } from './consoleValue.js';
import { followRun } from './followRun.js';

/** The event that carries a conversion's progress lines. */
export const CONVERT_PROGRESS_EVENT = 'convert-progress';

// The options the engine understands, in the order they are sent; every other key is dropped.
const CONVERT_RUN_OPTION_KEYS = [
  'includeAttachments',
  'removeDuplicateMessages',
  'migrateWithoutAttachments',
  'splitResultantPst',
  'maxPstSize',
  'splitByFolder',
  'saveAttachmentsSeparately',
  'createSinglePdfPerFolder',
  'dateFilterEnabled',
  'startDate',
  'endDate',
  'folderFilterEnabled',
  'folderName',
  'resume',
];

/**
 * The options record sent with a conversion: only the keys the engine reads, each only when the caller gave it a
 * value other than undefined (null and the empty text are values).
 * @param {object} [options]
 * @returns {object}
 */
export function convertRunOptions(options = {}) {
  const chosen = {};
  for (const key of CONVERT_RUN_OPTION_KEYS) {
    if (options && Object.prototype.hasOwnProperty.call(options, key) && options[key] !== undefined) {
      chosen[key] = options[key];
    }
  }
  return chosen;
}

const isShellFailure = (value) =>
  value !== null && typeof value === 'object' && typeof value.error === 'string' && value.error !== '';

// Writes the failure once and rejects with it: a shell failure object as an Error, a rejection text unchanged.
async function settled(call, consoleText, afterValue) {
  let value;
  try {
    value = await call;
  } catch (rejection) {
    console.error(consoleText, rejection);
    throw rejection;
  }
  afterValue?.(value);
  if (isShellFailure(value)) {
    const error = new Error(value.error);
    console.error(consoleText, error);
    throw error;
  }
  return value;
}

export const explorePstFile = (pstFilePath) =>
  settled(invoke('pst_explore', { pstFilePath }), 'Error exploring PST file:');

/**
 * Merges several calendar files into one output file. The run's options travel with it, as a conversion's do.
 * @param {string[]} inputFiles
 * @param {string} outputFilePath
 * @param {object} [options] conversion options; sent filtered like a conversion's, and only when given
 */
export function mergePstFiles(inputFiles, outputFilePath, options) {
  const args = { inputFiles, outputFilePath };
  if (options !== undefined) args.options = convertRunOptions(options);
  return settled(invoke('pst_merge', args), 'Error merging PST files:');
}

export function extractFolderMessages(pstFilePath, folderId) {
  console.log(`Extracting messages from folder ${folderId} in PST file ${pstFilePath}`);
  return settled(invoke('pst_extract_folder', { pstFilePath, folderId }), 'Error extracting folder messages:', (value) =>
    console.log('Extract folder result:', forConsole(value)),
  );
}

export function extractAttachment(pstFilePath, messageId, attachmentIndex) {
  console.log(`Extracting attachment ${attachmentIndex} from message ${messageId} in PST file ${pstFilePath}`);
  return settled(
    invoke('pst_extract_attachment', { pstFilePath, messageId, attachmentIndex }),
    'Error extracting attachment:',
    (value) => console.log('Extract attachment result:', forConsole(value)),
  );
}

// The whole-number percentage of a progress event: 0 without a total, never above 100.
export function progressPercentage(current, total) {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.floor((current / total) * 100));
}

/**
 * Runs a conversion. With onProgress, every "convert-progress" event reaches it as (percentage, {current, total,
 * message}) while the call runs, and a final (100, Completed) report follows a resolved call.
 */
export async function convertPstMessages(
  pstFilePath,
  format,
  outputDirectory,
  messageId = 'all',
  options = {},
  onProgress = undefined,
) {
  const args = { pstFilePath, format, outputDirectory, messageId, options: convertRunOptions(options) };
  const following =
    typeof onProgress === 'function'
      ? followRun([
          [
            (handler) => listen(CONVERT_PROGRESS_EVENT, handler),
            ({ payload }) => {
              const current = Number(payload?.current) || 0;
              const total = Number(payload?.total) || 0;
              onProgress(progressPercentage(current, total), { current, total, message: payload?.message });
            },
          ],
        ])
      : null;
  // The run goes on without its progress when the listening cannot start.
  following?.ready.catch(() => {});
  let value;
  try {
    value = await invoke('pst_convert', args);
  } catch (rejection) {
    if (following) await following.stop();
    console.error('Error converting PST messages:', rejection);
    throw rejection;
  }
  if (following) {
    await following.stop();
    onProgress(100, { current: 100, total: 100, message: 'Completed' });
  }
  if (isShellFailure(value)) {
    const error = new Error(value.error);
    console.error('Error converting PST messages:', error);
    throw error;
  }
  return value;
}

// Run control answers with the command's own text; a rejection is passed on as it is.
const runControl = (command, consoleText) => async (conversionId) => {
  try {
    return await invoke(command, { conversionId });
  } catch (rejection) {
    console.error(consoleText, rejection);
    throw rejection;
  }
};

export const cancelPstConversion = runControl('pst_cancel', 'Error cancelling PST conversion:');
export const pausePstConversion = runControl('pst_pause', 'Error pausing PST conversion:');
export const resumePstConversion = runControl('pst_resume', 'Error resuming PST conversion:');

/** Whether a checkpoint exists for a file; never rejects. */
export async function checkResumeAvailable(pstFilePath) {
  try {
    const path = await invoke('pst_resume_available', { pstFilePath });
    if (typeof path === 'string' && path !== '') return { available: true, checkpointPath: path };
  } catch (rejection) {
    console.error('Error checking resume availability:', rejection);
  }
  return { available: false, checkpointPath: null };
}

/**
 * The interrupted conversion a file's checkpoint records ({CheckpointPath, InputPath, Format, OutputDirectory,
 * NextIndex, TotalItems}), or null when there is none or it cannot be read as one; never rejects.
 */
export async function readResumeDetails(pstFilePath) {
  try {
    const details = await invoke('pst_resume_details', { pstFilePath });
    if (details && typeof details === 'object' && typeof details.Format === 'string' && !details.Error) return details;
  } catch (rejection) {
    console.error('Error reading the checkpoint:', rejection);
  }
  return null;
}

/** The newest engine log's lines; never rejects. */
export async function readLogs() {
  try {
    const lines = await invoke('pst_read_logs', {});
    return Array.isArray(lines) ? lines : [];
  } catch (rejection) {
    console.error('Error reading logs:', rejection);
    return [];
  }
}
