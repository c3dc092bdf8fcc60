/**
 * The Conversion screen's decisions that need no screen: which runs merge, what counts as a converted file, how a
 * run's options and texts are made. Pure functions, so the rules can be read and tested as a table.
 */

/** The ready files of the store, in list order. */
export const readyFiles = (pstFiles) => (pstFiles ?? []).filter((file) => file?.status === 'ready');

/** A failure's message: an Error's text, or the fallback for a plain rejection text or nothing. */
export function messageOf(failure, fallback) {
  const message = failure && typeof failure === 'object' ? failure.message : undefined;
  return typeof message === 'string' && message !== '' ? message : fallback;
}

/** A pause, resume or cancel failure: its message, else the failure's own text. */
export function controlFailureText(failure) {
  return messageOf(failure, String(failure));
}

const nonEmptyText = (value) => typeof value === 'string' && value !== '';

/**
 * Whether one file's conversion counts as done, from the engine's answer.
 * @returns {{ success: true } | { success: false, error: string }}
 */
export function judgeConversion(value) {
  const answer = value && typeof value === 'object' ? value : {};
  if (nonEmptyText(answer.Error)) return { success: false, error: answer.Error };
  const converted = Array.isArray(answer.ConvertedFiles) && answer.ConvertedFiles.length > 0;
  if (answer.Success === true || answer.PartialSuccess === true || converted) return { success: true };
  const firstError = Array.isArray(answer.Errors) && answer.Errors.length > 0 ? String(answer.Errors[0]) : '';
  return { success: false, error: firstError || 'Conversion failed - no files were created' };
}

/**
 * Whether a merge succeeded, from the engine's answer: an `Error` or an explicit `Success` false is a failure.
 * @returns {{ success: true } | { success: false, error: string|null }}
 */
export function judgeMerge(value) {
  const answer = value && typeof value === 'object' ? value : {};
  if (nonEmptyText(answer.Error)) return { success: false, error: answer.Error };
  if (nonEmptyText(answer.error)) return { success: false, error: answer.error };
  if (answer.Success === false) {
    const firstError = Array.isArray(answer.Errors) && answer.Errors.length > 0 ? String(answer.Errors[0]) : '';
    return { success: false, error: firstError || null };
  }
  return { success: true };
}

/** Several ready calendar files to MBOX become one merged file instead of one output each. */
export function isMergeRun(formatName, files) {
  return formatName === 'MBOX' && files.length > 1 && files.every((file) => String(file.path).toLowerCase().endsWith('.ics'));
}

/** "merged_" and the UTC time to the second, with ":" and "." made "-", and ".mbox". */
export function mergedFileName(now) {
  const stamp = now.toISOString().replace(/[:.]/g, '-').slice(0, 19);
  return `merged_${stamp}.mbox`;
}

/** The merged file's path in the output folder, with forward slashes only. */
export const mergeOutputPath = (outputFolder, name) => `${outputFolder}/${name}`.replace(/\\/g, '/');

/** Whether the date filter is on with a start day after its end day. */
export function datesReversed(filters) {
  const { useDateFilter, dateRange } = filters ?? {};
  const start = dateRange?.start;
  const end = dateRange?.end;
  return Boolean(useDateFilter && start && end && start > end);
}

/** The options a run sends: every stored option, the filters the engine reads, and whether it resumes. */
export function runOptions(exportSettings, resume) {
  const { options = {}, filters = {} } = exportSettings ?? {};
  return {
    ...options,
    dateFilterEnabled: Boolean(filters.useDateFilter),
    startDate: filters.dateRange?.start ?? null,
    endDate: filters.dateRange?.end ?? null,
    folderFilterEnabled: Boolean(filters.useFolderFilter),
    folderName: filters.folderName ?? '',
    resume: Boolean(resume),
  };
}

/** The stored maximum size of a typed text: the whole number it begins with, or the empty text. */
export function maxSizeOf(text) {
  if (text === '' || text === null || text === undefined) return '';
  const number = Number.parseInt(String(text), 10);
  return Number.isNaN(number) ? '' : number;
}

/** The summary of a finished run's rows; null when every file succeeded. */
export function failureSummary(rows) {
  const failed = rows.filter((row) => !row.success).length;
  if (failed === 0) return null;
  if (failed === rows.length) return `All ${rows.length} file(s) failed to convert. See results for details.`;
  return `${failed} of ${rows.length} file(s) failed to convert. See results for details.`;
}

/** What a result row shows at its right. */
export function rowOutcomeText(row) {
  if (!row.success) return 'Failed';
  const result = row.result ?? {};
  for (const key of ['TotalConverted', 'TotalExported', 'Message']) {
    const value = result[key];
    if (value !== undefined && value !== null && value !== 0 && value !== '') return String(value);
  }
  return 'Success';
}

/** The last path component, by either separator. */
export function fileNameOfPath(path) {
  if (!path) return '';
  return String(path).split(/[\\/]/).pop();
}
